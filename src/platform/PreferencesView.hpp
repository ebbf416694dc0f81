#pragma once

#include <functional>
#include <string>

namespace Corvanta {

// The small window in which the user edits the server URL and records the hot key.
class PreferencesView {
  public:
    // What the user does in the window; each runs on the main thread.
    struct Actions {
        std::function<void()> keyButtonClicked;
        std::function<void()> saveClicked;
        // The user closed the window (its close button or the window manager); it is hidden, not
        // destroyed, and comes back as it was on the next presentation.
        std::function<void()> closed;
    };

    virtual ~PreferencesView() = default;

    virtual void setActions(Actions actions) = 0;
    virtual void setFieldText(const std::string& text) = 0;
    virtual std::string fieldText() const = 0;
    virtual void setKeyButtonTitle(const std::string& title) = 0;
    // Brings the application forward and the window to the front, centred on the display with
    // the pointer, with the keyboard focus. Every presentation centres it again.
    virtual void present() = 0;
    // Hides the window; presenting it later shows it as it was.
    virtual void close() = 0;
};

}  // namespace Corvanta
