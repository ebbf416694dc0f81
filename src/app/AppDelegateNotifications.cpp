#include "app/AppDelegate.hpp"

namespace Corvanta {

void AppDelegate::notify(const std::string& title, const std::string& body, bool sound) {
    services.notifications.notify(
        title, body, sound ? NotificationSound::defaultSound : NotificationSound::silent);
}

}  // namespace Corvanta
