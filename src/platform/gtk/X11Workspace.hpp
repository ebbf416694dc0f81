#pragma once

#include <functional>
#include <memory>

#include "platform/Workspace.hpp"

namespace Corvanta {

// Presses anywhere on the desktop through XInput2 raw events on a connection of our own, and
// changes of context from the root window's _NET_ACTIVE_WINDOW and _NET_CURRENT_DESKTOP and from
// GDK's monitor changes.
class X11Workspace : public Workspace {
  public:
    X11Workspace();
    ~X11Workspace() override;

    bool addGlobalMouseDownMonitor(std::function<void()> handler) override;
    void observeContextChanges(std::function<void(const ContextEvent&)> handler) override;
    int processIdentifier() const override;
    void openURL(const std::string& url) override;

    struct Connection;

  private:
    std::unique_ptr<Connection> connection;
};

}  // namespace Corvanta
