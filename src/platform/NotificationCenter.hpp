#pragma once

#include <string>

#include "platform/Canvas.hpp"

namespace Corvanta {

// Whether a notification makes the desktop's default notification sound.
enum class NotificationSound { defaultSound, silent };

// The desktop's notification service.
class NotificationCenter {
  public:
    virtual ~NotificationCenter() = default;
    // Asks, without waiting, what the service offers; the answer is kept for later notifications.
    // No answer, an error or no service at all changes nothing.
    virtual void requestAuthorization() = 0;
    // The image shown with every later notification; none until one is given.
    virtual void setIcon(const Picture& icon) = 0;
    // Shows one notification at once, never replacing an earlier one; the body is plain text.
    // Returns without waiting, and what becomes of the notification is not reported.
    virtual void notify(const std::string& title, const std::string& body,
                        NotificationSound sound) = 0;
};

}  // namespace Corvanta
