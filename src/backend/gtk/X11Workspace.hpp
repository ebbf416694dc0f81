#pragma once

#include <functional>
#include <memory>

#include "backend/SessionType.hpp"
#include "platform/Workspace.hpp"

namespace Corvanta {

class Clock;
class PanelPressGate;

// Presses anywhere on the desktop through XInput2 raw events on a connection of our own, and
// changes of context from the root window's _NET_ACTIVE_WINDOW and _NET_CURRENT_DESKTOP and from
// GDK's monitor changes.
class X11Workspace : public Workspace {
  public:
    // Presses are timed on `clock`, which outlives the workspace. The session type says how the
    // active window's changes read (see ActivationFilter).
    X11Workspace(Clock& clock, SessionType session);
    ~X11Workspace() override;

    bool addGlobalMouseDownMonitor(std::function<void(double pressedAt)> handler) override;
    void observeContextChanges(std::function<void(const ContextEvent&)> handler) override;
    int processIdentifier() const override;
    void openURL(const std::string& url) override;

    // Presses on the desktop's panel, or on a menu it shows, go through `gate` first: the panel
    // shows our own item, whose clicks are not presses outside the application.
    void holdPanelPresses(PanelPressGate& gate);

    struct Connection;

  private:
    std::unique_ptr<Connection> connection;
};

}  // namespace Corvanta
