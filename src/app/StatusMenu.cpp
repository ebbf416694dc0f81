#include "app/StatusMenu.hpp"

#include <utility>

namespace Corvanta {

namespace {

MenuEntry item(std::string title, std::function<void()> action, const char* key = "",
               MenuState state = MenuState::none) {
    MenuEntry entry;
    entry.title = std::move(title);
    entry.action = std::move(action);
    entry.keyEquivalent = key;
    entry.state = state;
    return entry;
}

MenuState checkmark(bool on) {
    return on ? MenuState::on : MenuState::off;
}

}  // namespace

Menu statusMenu(const StatusMenuState& state, const StatusMenuActions& actions,
                std::span<const BrowserLink> links) {
    Menu menu;
    auto& entries = menu.entries;
    entries.push_back(item("Toon / verberg overlay (" + state.hotKey + ")", actions.toggleOverlay));
    entries.push_back(
        item("Compact", actions.setCompact, "", checkmark(state.mode == OverlayMode::compact)));
    entries.push_back(item("Uitgevouwen (chart)", actions.setExpanded, "",
                           checkmark(state.mode == OverlayMode::expanded)));
    entries.push_back(item("Sluit bij klik ernaast of wisselen van scherm/app",
                           actions.toggleAutoHide, "", checkmark(state.autoHide)));
    entries.push_back(MenuEntry::separator());
    for (const BrowserLink& link : links) {
        entries.push_back(
            item(link.title, [open = actions.openInBrowser, path = std::string(link.path)] {
                if (open) {
                    open(path);
                }
            }));
    }
    entries.push_back(item("Herladen", actions.reload, "r"));
    entries.push_back(MenuEntry::separator());
    entries.push_back(item("Voorkeuren\u2026", actions.openPreferences, ","));
    entries.push_back(
        item("Start bij inloggen", actions.toggleLoginItem, "", checkmark(state.startsAtLogin)));
    entries.push_back(MenuEntry::separator());
    entries.push_back(item("Stop Lumaro", actions.quit, "q"));
    return menu;
}

}  // namespace Corvanta
