#include "app/AppDelegate.hpp"

namespace Corvanta {

AppDelegate::AppDelegate(Services services) : services(services) {}

void AppDelegate::applicationDidFinishLaunching() {
    if (launched) {
        return;
    }
    launched = true;

    activity = services.application.beginActivity(activityOptions, activityReason);
    services.application.setMainMenu(editMenu());
    overlay = services.makeOverlay();
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    overlay->onNativeMessage = [weak](const BridgeMessage& message) {
        if (auto self = weak.lock()) {
            self->handle(message);
        }
    };
    if (!services.settings.isDev()) {
        services.notifications.requestAuthorization();
    }
    overlay->showWhenReady();
}

MainMenu AppDelegate::editMenu() {
    return MainMenu{
        "Wijzig",
        {
            {"Herstel", EditingAction::undo, "z"},
            {"Opnieuw", EditingAction::redo, "z", modifierShift},
            {"", std::nullopt, "", 0, /*isSeparator=*/true},
            {"Knip", EditingAction::cut, "x"},
            {"Kopieer", EditingAction::copy, "c"},
            {"Plak", EditingAction::paste, "v"},
            {"Selecteer alles", EditingAction::selectAll, "a"},
        },
    };
}

}  // namespace Corvanta
