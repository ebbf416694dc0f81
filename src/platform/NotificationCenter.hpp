#pragma once

namespace Corvanta {

// The desktop's notification service.
class NotificationCenter {
  public:
    virtual ~NotificationCenter() = default;
    // Asks, without waiting, what the service offers; the answer is kept for later notifications.
    // No answer, an error or no service at all changes nothing.
    virtual void requestAuthorization() = 0;
};

}  // namespace Corvanta
