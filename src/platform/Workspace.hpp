#pragma once

#include <functional>
#include <optional>
#include <string>

namespace Corvanta {

// A change of what the user works in, which makes a floating overlay out of place.
struct ContextEvent {
    enum class Kind { applicationActivated, spaceChanged, screenParametersChanged };
    Kind kind;
    // For an activation, the process that now has the active window, when it can be told.
    std::optional<int> processIdentifier;
};

// The desktop around the application: presses that go to other applications and changes of
// context. Handlers are installed for the life of the process.
class Workspace {
  public:
    virtual ~Workspace() = default;
    // Mouse presses (left, right, middle) that land outside this application's windows, each with
    // the clock's media time at which it was pressed: a press may be reported a while after it
    // happened. False when such presses cannot be watched on this desktop.
    virtual bool addGlobalMouseDownMonitor(std::function<void(double pressedAt)> handler) = 0;
    virtual void observeContextChanges(std::function<void(const ContextEvent&)> handler) = 0;
    virtual int processIdentifier() const = 0;
    // Hands the URL to the user's default handler for it (the browser for web pages).
    virtual void openURL(const std::string& url) = 0;
};

}  // namespace Corvanta
