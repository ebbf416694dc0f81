#include "app/AppDelegate.hpp"
#include "common/Url.hpp"
#include "common/WeakCallback.hpp"
#include "glyph/VeskGlyph.hpp"
#include "hotkey/HotKey.hpp"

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

void AppDelegate::setupStatusItem() {
    services.statusItem.create(" \u2026", statusToolTip, VeskGlyph::picture(),
                               whileAlive(weak_from_this(), &AppDelegate::statusClicked));
    rebuildMenu();
    // The first entry names the hot key's key as the current layout types it.
    services.keyboard.observeChanges(whileAlive(weak_from_this(), &AppDelegate::rebuildMenu));
}

void AppDelegate::statusClicked() {
    // The panel shows the menu by itself on a secondary click, so every click that reaches here
    // is a primary one.
    if (overlayController->isOpen()) {
        overlayController->hide();
    } else {
        overlayController->show();
    }
}

void AppDelegate::rebuildMenu() {
    const std::string hotKey =
        HotKey::shownCombination(services.hotKeys, services.settings.hotKeyCode(),
                                 services.settings.hotKeyModifiers(), services.keyboard);
    Menu menu;
    menu.entries.push_back(item("Toon / verberg overlay (" + hotKey + ")",
                                whileAlive(weak_from_this(), &AppDelegate::toggleOverlay)));
    menu.entries.push_back(item("Compact", whileAlive(weak_from_this(), &AppDelegate::setCompact),
                                "", checkmark(overlayController->mode() == OverlayMode::compact)));
    menu.entries.push_back(item("Uitgevouwen (chart)",
                                whileAlive(weak_from_this(), &AppDelegate::setExpanded), "",
                                checkmark(overlayController->mode() == OverlayMode::expanded)));
    menu.entries.push_back(item("Sluit bij klik ernaast of wisselen van scherm/app",
                                whileAlive(weak_from_this(), &AppDelegate::toggleAutoHide), "",
                                checkmark(services.settings.autoHide())));
    menu.entries.push_back(MenuEntry::separator());
    for (const BrowserLink& link : browserLinks) {
        menu.entries.push_back(
            item(link.title, [weak = weak_from_this(), path = std::string(link.path)] {
                if (auto self = weak.lock()) {
                    self->openInBrowser(path);
                }
            }));
    }
    menu.entries.push_back(
        item("Herladen", whileAlive(weak_from_this(), &AppDelegate::reload), "r"));
    menu.entries.push_back(MenuEntry::separator());
    menu.entries.push_back(
        item("Voorkeuren\u2026", whileAlive(weak_from_this(), &AppDelegate::openPreferences), ","));
    menu.entries.push_back(
        item("Start bij inloggen", whileAlive(weak_from_this(), &AppDelegate::toggleLoginItem), "",
             checkmark(services.loginItems.status() == LoginItemStatus::enabled)));
    menu.entries.push_back(MenuEntry::separator());
    menu.entries.push_back(
        item("Stop Lumaro", whileAlive(weak_from_this(), &AppDelegate::terminate), "q"));

    statusMenu = menu;
    services.statusItem.setMenu(statusMenu);
}

void AppDelegate::toggleOverlay() {
    overlayController->toggle();
}

void AppDelegate::setCompact() {
    overlayController->setMode(OverlayMode::compact, Reload::page);
    rebuildMenu();
}

void AppDelegate::setExpanded() {
    overlayController->setMode(OverlayMode::expanded, Reload::page);
    rebuildMenu();
}

void AppDelegate::reload() {
    overlayController->load();
}

void AppDelegate::toggleAutoHide() {
    services.settings.setAutoHide(!services.settings.autoHide());
    rebuildMenu();
}

void AppDelegate::openInBrowser(const std::string& path) {
    // Read at the click, so a changed setting or CV_SERVER applies at once. Another scheme
    // would hand the address to whatever program claims it.
    const std::string server = services.settings.serverURL();
    const std::string address = server + path;
    if (!Settings::isServerURL(server) || !Url::parse(address)) {
        return;
    }
    services.workspace.openURL(address);
}

void AppDelegate::openPreferences() {
    if (!preferences) {
        auto onChange = [weak = weak_from_this()] {
            // A new combination to register, a menu that names it, and a page from a server URL
            // that may have changed; the delegate may go away during any of them.
            if (auto self = weak.lock()) {
                self->registerHotKey();
            }
            if (auto self = weak.lock()) {
                self->rebuildMenu();
            }
            if (auto self = weak.lock()) {
                self->overlayController->load();
            }
        };
        preferences = PreferencesWindow::create(
            std::move(onChange),
            PreferencesWindow::Services{services.settings, services.keyboard, services.hotKeys,
                                        services.application, services.makePreferencesView()});
    }
    preferences->show();
}

void AppDelegate::toggleLoginItem() {
    // One failure at a time: until the user has dismissed the alert, a click would only fail
    // again and stack another alert on it.
    if (loginItemAlertOpen) {
        return;
    }
    const auto failure = services.loginItems.status() == LoginItemStatus::enabled
                             ? services.loginItems.unregisterItem()
                             : services.loginItems.registerItem();
    if (failure) {
        loginItemAlertOpen = true;
        services.alert.show(loginItemFailure, *failure, [weak = weak_from_this()] {
            if (auto self = weak.lock()) {
                self->loginItemAlertOpen = false;
            }
        });
    }
    rebuildMenu();
}

void AppDelegate::terminate() {
    services.application.terminate();
}

}  // namespace Corvanta
