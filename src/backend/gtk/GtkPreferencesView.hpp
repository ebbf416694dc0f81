#pragma once

#include "platform/PreferencesView.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef union _GdkEvent GdkEvent;
typedef struct _GdkEventKey GdkEventKey;

namespace Corvanta {

// The preferences window as a small GTK dialog: a titled, closable window of fixed size with the
// URL field, the key button and the save button in a centred grid. Closing it hides it, so the
// same window comes back with what it held.
class GtkPreferencesView : public PreferencesView {
  public:
    GtkPreferencesView();
    ~GtkPreferencesView() override;

    GtkPreferencesView(const GtkPreferencesView&) = delete;
    GtkPreferencesView& operator=(const GtkPreferencesView&) = delete;

    void setActions(Actions actions) override;
    void setFieldText(const std::string& text) override;
    std::string fieldText() const override;
    void setKeyButtonTitle(const std::string& title) override;
    void present() override;
    void close() override;

    GtkWindow* gtkWindow() const;

    static constexpr int width = 440;
    static constexpr int height = 170;
    static constexpr int fieldWidth = 300;
    static constexpr int rowSpacing = 12;
    static constexpr int columnSpacing = 8;

  private:
    static int onDelete(GtkWidget* widget, GdkEvent* event, void* data);
    static int onKeyPress(GtkWidget* widget, GdkEventKey* press, void* data);
    static void onKeyButton(GtkWidget* widget, void* data);
    static void onSave(GtkWidget* widget, void* data);

    Actions actions;
    GtkWidget* window = nullptr;
    GtkWidget* field = nullptr;
    GtkWidget* keyButton = nullptr;
    GtkWidget* saveButton = nullptr;
};

}  // namespace Corvanta
