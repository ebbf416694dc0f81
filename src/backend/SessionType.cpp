#include "backend/SessionType.hpp"

#include "platform/Environment.hpp"

namespace Corvanta {

SessionType sessionTypeFrom(const std::optional<std::string>& waylandDisplay,
                            const std::optional<std::string>& xdgSessionType) {
    // An empty WAYLAND_DISPLAY names no display: clients would fall back to "wayland-0", but a
    // launcher that clears the variable means there is none.
    if (waylandDisplay && !waylandDisplay->empty()) {
        return SessionType::wayland;
    }
    return xdgSessionType == "wayland" ? SessionType::wayland : SessionType::x11;
}

SessionType sessionTypeOf(const Environment& environment) {
    return sessionTypeFrom(environment.variable("WAYLAND_DISPLAY"),
                           environment.variable("XDG_SESSION_TYPE"));
}

}  // namespace Corvanta
