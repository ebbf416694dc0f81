#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Environment.hpp"

namespace Corvanta::PortalShortcut {

// The desktop's shortcut service (org.freedesktop.portal.GlobalShortcuts) as the hot key uses it:
// one shortcut, bound in a session of its own, whose presses the desktop reports.
constexpr const char* shortcutId = "toggle-overlay";
constexpr const char* shortcutDescription = "Toon / verberg overlay";

// How the hot key takes its combination. On a Wayland session our X11 grabs see only the keys
// typed into X11 windows, so the desktop's shortcut service is asked first there; an X11 session
// grabs the key on the X server as always.
enum class Route { portal, xGrab };

// A Wayland session is one with WAYLAND_DISPLAY set to a display, or that says so in
// XDG_SESSION_TYPE; an empty WAYLAND_DISPLAY names no display.
Route route(const Environment& environment);

// The combination in the shortcuts format the service takes: the modifier names joined to the
// key's keysym name by "+", e.g. "LOGO+ALT+t" (modifiers as `ModifierFlag`s, always in the order
// LOGO, CTRL, ALT, SHIFT). No trigger when the key has no keysym name the format allows (letters,
// digits and "_" only): the service then lets the user choose.
std::optional<std::string> trigger(std::uint32_t modifiers, const std::string& keysymName);

// What a request's Response code says: 0 granted, 1 cancelled by the user; 2, and any code the
// service should not send, ended some other way.
enum class Answer { granted, cancelled, failed };
Answer answer(std::uint32_t response);

// The object path the service gives a request or a session made with `token` by the bus
// connection `uniqueName` (":1.42" becomes "1_42" in it). Known before the call, so the request's
// Response can be watched before the service could send it.
std::string requestPath(const std::string& uniqueName, const std::string& token);
std::string sessionPath(const std::string& uniqueName, const std::string& token);

// The interface version the hot key needs: binding and activation came with version 1.
bool usableVersion(std::uint32_t version);

}  // namespace Corvanta::PortalShortcut
