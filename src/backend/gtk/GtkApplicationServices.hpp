#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/Application.hpp"
#include "platform/Clock.hpp"
#include "platform/Editing.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _GdkEventKey GdkEventKey;

namespace Corvanta {

// Sends editing actions to the focused widget of the window that has the keyboard. Widgets the
// generic clipboard signals do not reach (the web view) are served by handlers added later.
class GtkEditingTarget : public EditingTarget {
  public:
    // Answers for one widget: no value when the handler does not know the widget.
    using Handler = std::function<std::optional<bool>(GtkWidget* focus, EditingAction action)>;

    bool perform(EditingAction action) override;
    void addHandler(Handler handler);

  private:
    std::vector<Handler> handlers;
};

// The process-level desktop services: the activity token and the main menu's key equivalents,
// which every window of the application passes its key presses through.
class GtkApplicationServices : public Application {
  public:
    GtkApplicationServices(EditingTarget& editing, Scheduler& scheduler);

    ActivityToken beginActivity(const std::string& reason) override;
    void setMainMenu(const Menu& menu) override;
    void terminate() override;
    void setKeyInterceptor(std::function<bool(const KeyEvent&)> interceptor) override;

    // Lets the key interceptor and the main menu's key equivalents work in `window`.
    void attachWindow(GtkWindow* window);
    // True when the key press was a menu key equivalent that some widget handled.
    bool handleKeyPress(const GdkEventKey* event);
    // True when the key interceptor swallowed the key press.
    bool interceptKeyPress(const GdkEventKey* event);

  private:
    EditingTarget& editing;
    Scheduler& scheduler;
    Menu mainMenu;
    std::function<bool(const KeyEvent&)> keyInterceptor;
};

// The modifiers, unmodified text and physical key of a GDK key press.
KeyEvent keyEventFromGdk(const GdkEventKey* event);

}  // namespace Corvanta
