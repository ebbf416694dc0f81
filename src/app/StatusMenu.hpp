#pragma once

#include <functional>
#include <span>
#include <string>

#include "platform/Menu.hpp"
#include "settings/OverlayMode.hpp"

namespace Corvanta {

// A page of the web application the menu opens in the browser, below the server URL.
struct BrowserLink {
    const char* title;
    const char* path;
};

// What the status menu shows at one moment.
struct StatusMenuState {
    // The hot key as the user reads it, e.g. "⌥⌘T".
    std::string hotKey;
    OverlayMode mode = OverlayMode::expanded;
    bool autoHide = false;
    bool startsAtLogin = false;
};

// What its entries do.
struct StatusMenuActions {
    std::function<void()> toggleOverlay;
    std::function<void()> setCompact;
    std::function<void()> setExpanded;
    std::function<void()> toggleAutoHide;
    std::function<void(const std::string& path)> openInBrowser;
    std::function<void()> reload;
    std::function<void()> openPreferences;
    std::function<void()> toggleLoginItem;
    std::function<void()> quit;
};

// The status item's menu: its entries in their order, with their titles, keys and checkmarks.
Menu statusMenu(const StatusMenuState& state, const StatusMenuActions& actions,
                std::span<const BrowserLink> links);

}  // namespace Corvanta
