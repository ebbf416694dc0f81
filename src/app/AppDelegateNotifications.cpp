#include "app/AppDelegate.hpp"

namespace Corvanta {

void AppDelegate::notify(const std::string& title, const std::string& body,
                         NotificationSound sound) {
    services.notifications.notify(title, body, sound);
}

}  // namespace Corvanta
