#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/PreferencesView.hpp"

namespace Corvanta::Fakes {

// What the user sees of the preferences window and can do in it. It outlives the views built on
// it, so a test keeps reading it after the window took its view.
struct PreferencesScreen {
    PreferencesView::Actions actions;
    std::string fieldText;
    // Every title the key button has had, the current one last.
    std::vector<std::string> keyTitles;
    bool visible = false;
    int presentations = 0;
    int closes = 0;
    int viewsBuilt = 0;

    std::string keyTitle() const { return keyTitles.empty() ? std::string() : keyTitles.back(); }

    // The user's actions in the window.
    void clickKeyButton() const { actions.keyButtonClicked(); }
    void clickSave() const { actions.saveClicked(); }
    void closeWindow() {
        visible = false;
        actions.closed();
    }

    std::function<std::unique_ptr<PreferencesView>()> factory();
};

class FakePreferencesView : public PreferencesView {
  public:
    explicit FakePreferencesView(PreferencesScreen& screen) : screen(screen) {}

    void setActions(Actions actions) override { screen.actions = std::move(actions); }
    void setFieldText(const std::string& text) override { screen.fieldText = text; }
    std::string fieldText() const override { return screen.fieldText; }
    void setKeyButtonTitle(const std::string& title) override { screen.keyTitles.push_back(title); }
    void present() override {
        screen.visible = true;
        ++screen.presentations;
    }
    void close() override {
        screen.visible = false;
        ++screen.closes;
    }

  private:
    PreferencesScreen& screen;
};

inline std::function<std::unique_ptr<PreferencesView>()> PreferencesScreen::factory() {
    return [this] {
        ++viewsBuilt;
        return std::make_unique<FakePreferencesView>(*this);
    };
}

}  // namespace Corvanta::Fakes
