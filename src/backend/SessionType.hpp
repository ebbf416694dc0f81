#pragma once

#include <optional>
#include <string>

namespace Corvanta {

class Environment;

// The kind of desktop session the app runs in. The app always speaks X11; under a Wayland
// compositor it does so through XWayland, which sees only X11 windows: when a Wayland client takes
// the focus the X root's active window becomes none, and the X pointer position goes stale while
// the pointer is over a Wayland surface.
enum class SessionType { x11, wayland };

// A Wayland session is one with a Wayland display to connect to, or one the login manager started
// as "wayland". Anything else, including unset or unknown values, is an X11 session.
SessionType sessionTypeFrom(const std::optional<std::string>& waylandDisplay,
                            const std::optional<std::string>& xdgSessionType);
SessionType sessionTypeOf(const Environment& environment);

}  // namespace Corvanta
