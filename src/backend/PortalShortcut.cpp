/*
 * Stateless helpers for setting up a shortcut through the desktop portal: they choose between the
 * portal and an X grab, write the trigger text, sort response codes and build object paths.
 * Everything they work on comes in as arguments.
 */
#include "backend/PortalShortcut.hpp"

#include <utility>

#include "platform/Editing.hpp"

namespace Corvanta::PortalShortcut {

namespace {

constexpr const char* desktopPath = "/org/freedesktop/portal/desktop";

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Object path elements allow neither colons nor dots, so ":1.42" becomes "1_42".
std::string senderElement(const std::string& uniqueName) {
    std::string element =
        !uniqueName.empty() && uniqueName.front() == ':' ? uniqueName.substr(1) : uniqueName;
    for (char& c : element) {
        if (c == '.') {
            c = '_';
        }
    }
    return element;
}

}  // namespace

Route route(const Environment& environment) {
    const auto display = environment.variable("WAYLAND_DISPLAY");
    const auto sessionType = environment.variable("XDG_SESSION_TYPE");
    // Either variable is enough; an empty WAYLAND_DISPLAY counts as unset.
    const bool wayland =
        (display && !display->empty()) || (sessionType && *sessionType == "wayland");
    return wayland ? Route::portal : Route::xGrab;
}

std::optional<std::string> trigger(std::uint32_t modifiers, const std::string& keysymName) {
    if (keysymName.empty()) {
        return std::nullopt;
    }
    // A '+' inside the name would read as another separator in the trigger, so such names give no
    // trigger at all.
    for (const char c : keysymName) {
        if (!isNameCharacter(c)) {
            return std::nullopt;
        }
    }
    // The table fixes the order of the prefixes: control and shift with "space" give
    // "CTRL+SHIFT+space". Modifier bits not listed here are ignored.
    const std::pair<std::uint32_t, const char*> names[] = {
        {modifierSuper, "LOGO"},
        {modifierControl, "CTRL"},
        {modifierAlt, "ALT"},
        {modifierShift, "SHIFT"},
    };
    std::string text;
    for (const auto& [flag, name] : names) {
        if ((modifiers & flag) != 0) {
            text += name;
            text += '+';
        }
    }
    return text + keysymName;
}

Answer answer(std::uint32_t response) {
    switch (response) {
        case 0:
            return Answer::granted;
        case 1:
            return Answer::cancelled;
        default:
            return Answer::failed;
    }
}

// The token goes in unchanged, so it must already be a valid path element.
std::string requestPath(const std::string& uniqueName, const std::string& token) {
    return std::string(desktopPath) + "/request/" + senderElement(uniqueName) + "/" + token;
}

std::string sessionPath(const std::string& uniqueName, const std::string& token) {
    return std::string(desktopPath) + "/session/" + senderElement(uniqueName) + "/" + token;
}

// Refuses only zero; there is no upper bound.
bool usableVersion(std::uint32_t version) {
    return version >= 1;
}

}  // namespace Corvanta::PortalShortcut
