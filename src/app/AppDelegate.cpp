#include "app/AppDelegate.hpp"

#include <utility>

#include "platform/EditingMenu.hpp"

namespace Corvanta {

AppDelegate::AppDelegate(Services services) : services(std::move(services)) {}

void AppDelegate::applicationDidFinishLaunching() {
    if (launched) {
        return;
    }
    launched = true;

    activity = services.application.beginActivity(activityReason);
    services.application.setMainMenu(editMenu());
    overlay = services.makeOverlay();
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    overlay->onNativeMessage = [weak](const BridgeMessage& message) {
        if (auto self = weak.lock()) {
            self->handle(message);
        }
    };
    setupStatusItem();
    connectHotKey();
    registerHotKey();
    if (!services.settings.isDev()) {
        services.notifications.requestAuthorization();
    }
    overlay->showWhenReady();
}

void AppDelegate::applicationShouldHandleReopen() {
    if (overlay) {
        overlay->toggle();
    }
}

Menu AppDelegate::editMenu() {
    return editingMenu();
}

}  // namespace Corvanta
