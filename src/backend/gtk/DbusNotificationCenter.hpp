#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/SystemLog.hpp"

namespace Corvanta {

// The freedesktop notification service on the session bus. Every call is asynchronous: a service
// that hangs, fails or is missing never holds up the main loop, and a bus that goes away is
// looked up again for the next notification instead of taking the process with it.
class DbusNotificationCenter : public NotificationCenter {
  public:
    // A notification waits for the service's answer to the capability question at most
    // capabilitiesWait from when it was posted; after that it goes out as if the service read
    // markup.
    explicit DbusNotificationCenter(
        SystemLog& log, Scheduler& scheduler,
        std::chrono::milliseconds capabilitiesWait = std::chrono::seconds(5));

    void requestAuthorization() override;
    void setIcon(const Picture& icon) override;
    // Notifications go out in order; a body is sent escaped whenever the service may read it as
    // markup, so page text always shows as the text it is.
    void notify(const std::string& title, const std::string& body,
                NotificationSound sound) override;

    // The service's answer to the capability question, once it has come.
    std::optional<std::vector<std::string>> capabilities() const;

    // A server shows a few lines of each notification; longer texts are cut to this many bytes,
    // after escaping, between whole characters.
    static constexpr std::size_t textLimit = 4096;
    // Notifications that may wait at once; beyond this the oldest are dropped.
    static constexpr std::size_t waitingLimit = 128;

    // What outlives a call in flight; replies hold it only weakly.
    struct State;

  private:
    std::shared_ptr<State> state;
};

}  // namespace Corvanta
