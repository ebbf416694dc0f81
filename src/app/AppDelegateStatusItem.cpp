#include "app/AppDelegate.hpp"
#include "app/StatusMenu.hpp"
#include "common/Url.hpp"
#include "common/WeakCallback.hpp"
#include "glyph/VeskGlyph.hpp"
#include "hotkey/HotKey.hpp"

namespace Corvanta {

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
    StatusMenuState state;
    state.hotKey = HotKey::shownCombination(services.hotKeys, services.settings.hotKeyCode(),
                                            services.settings.hotKeyModifiers(), services.keyboard);
    state.mode = overlayController->mode();
    state.autoHide = services.settings.autoHide();
    state.startsAtLogin = services.loginItems.status() == LoginItemStatus::enabled;
    const auto weak = weak_from_this();
    StatusMenuActions actions;
    actions.toggleOverlay = whileAlive(weak, &AppDelegate::toggleOverlay);
    actions.setCompact = whileAlive(weak, &AppDelegate::setCompact);
    actions.setExpanded = whileAlive(weak, &AppDelegate::setExpanded);
    actions.toggleAutoHide = whileAlive(weak, &AppDelegate::toggleAutoHide);
    actions.openInBrowser = [weak](const std::string& path) {
        if (auto self = weak.lock()) {
            self->openInBrowser(path);
        }
    };
    actions.reload = whileAlive(weak, &AppDelegate::reload);
    actions.openPreferences = whileAlive(weak, &AppDelegate::openPreferences);
    actions.toggleLoginItem = whileAlive(weak, &AppDelegate::toggleLoginItem);
    actions.quit = whileAlive(weak, &AppDelegate::terminate);
    statusMenu = Corvanta::statusMenu(state, actions, browserLinks);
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
