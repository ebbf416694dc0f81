#include "app/AppDelegate.hpp"
#include "common/WeakCallback.hpp"

namespace Corvanta {

void AppDelegate::connectHotKey() {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    hotKey.action = [weak] {
        if (auto self = weak.lock()) {
            self->overlayController->toggle();
        }
    };
    services.hotKeys.observeDescription(whileAlive(weak, &AppDelegate::hotKeyRenamed));
}

void AppDelegate::hotKeyRenamed() {
    rebuildMenu();
    if (preferences) {
        preferences->hotKeyRenamed();
    }
}

void AppDelegate::registerHotKey() {
    const std::uint32_t keyCode = services.settings.hotKeyCode();
    const std::uint32_t modifiers = services.settings.hotKeyModifiers();
    if (!hotKey.registerKey(keyCode, modifiers)) {
        services.log.log(hotKeyRefused);
    }
}

}  // namespace Corvanta
