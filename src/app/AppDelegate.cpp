/*
 * Starts the application's services once, then routes requests to the overlay, the preferences or
 * termination. Launching creates the overlay, and its presence afterwards tells the reopen and
 * request handlers that they may use it. Messages from the overlay come back through a callback to
 * handle().
 */
#include "app/AppDelegate.hpp"

#include <utility>

#include "app/EditingMenu.hpp"
#include "glyph/VeskGlyph.hpp"

namespace Corvanta {

AppDelegate::AppDelegate(Services services) : services(std::move(services)) {}

void AppDelegate::applicationDidFinishLaunching(std::optional<InstanceRequest> request) {
    if (launched) {
        return;
    }
    launched = true;

    activity = services.application.beginActivity(activityReason);
    services.application.setMainMenu(editMenu());
    overlayController = services.makeOverlay();
    // The callback holds no ownership, so it cannot keep the delegate alive, and a message
    // arriving after its end is dropped. The delegate must be owned by a shared_ptr, or lock()
    // never succeeds.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    overlayController->onNativeMessage = [weak](const BridgeMessage& message) {
        if (auto self = weak.lock()) {
            self->handle(message);
        }
    };
    setupStatusItem();
    connectHotKey();
    registerHotKey();
    services.notifications.setIcon(VeskGlyph::picture());
    if (!services.settings.isDev()) {
        services.notifications.requestAuthorization();
    }
    if (request == InstanceRequest::preferences) {
        // An empty request equals neither value, so a plain start shows the overlay, while hide
        // starts without showing it.
        openPreferences();
    } else if (request != InstanceRequest::hide) {
        overlayController->showWhenReady();
    }
}

void AppDelegate::applicationShouldHandleReopen() {
    if (overlayController) {
        overlayController->toggle();
    }
}

void AppDelegate::applicationDidReceive(InstanceRequest request) {
    // Before launch only quit passes, since its case does not touch the overlay pointer.
    if (!overlayController && request != InstanceRequest::quit) {
        return;
    }
    switch (request) {
        case InstanceRequest::toggle:
            toggleOverlay();
            break;
        case InstanceRequest::show:
            if (!overlayController->isOpen()) {
                overlayController->show();
            }
            break;
        case InstanceRequest::hide:
            overlayController->hide();
            break;
        case InstanceRequest::preferences:
            openPreferences();
            break;
        case InstanceRequest::quit:
            terminate();
            break;
    }
}

void AppDelegate::updateStatusTitle() {
    ticker.update();
}

Menu AppDelegate::editMenu() {
    return editingMenu();
}

}  // namespace Corvanta
