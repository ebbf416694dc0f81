#pragma once

#include <cstdint>
#include <optional>

#include "backend/SessionType.hpp"
#include "platform/Workspace.hpp"

namespace Corvanta {

// Turns the desktop's active-window changes into application activations. The window manager
// announces a change twice with no window in between, and switching between two windows of one
// application is no activation at all; neither may reach the overlay as one.
//
// Under Wayland the X root's active window also becomes none when a Wayland client takes the
// focus, and that is the only sign of it an X11 client gets: there, a change to none is an
// activation of an application we cannot name.
class ActivationFilter {
  public:
    explicit ActivationFilter(SessionType session = SessionType::x11) : session(session) {}

    std::optional<ContextEvent> activeWindowChanged(std::uint64_t window,
                                                    std::optional<int> processIdentifier);
    // The current desktop's number; repeats of the same number are no change.
    std::optional<ContextEvent> currentDesktopChanged(std::int64_t desktop);

  private:
    SessionType session;
    std::uint64_t lastWindow = 0;
    std::optional<int> lastProcess;
    std::optional<std::int64_t> lastDesktop;
};

}  // namespace Corvanta
