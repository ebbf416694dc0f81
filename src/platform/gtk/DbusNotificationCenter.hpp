#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/NotificationCenter.hpp"

namespace Corvanta {

// The freedesktop notification service on the session bus. Every call is asynchronous: a service
// that hangs, fails or is missing never holds up the main loop.
class DbusNotificationCenter : public NotificationCenter {
  public:
    // A service that takes longer than capabilitiesWait over the capability question is taken
    // for one that may read markup, and the notifications waiting for it go out.
    explicit DbusNotificationCenter(
        std::chrono::milliseconds capabilitiesWait = std::chrono::seconds(5));

    void requestAuthorization() override;
    // Notifications wait, in order, for the service's capabilities: a body is sent escaped
    // whenever the service may read it as markup, so page text always shows as the text it is.
    void notify(const std::string& title, const std::string& body,
                NotificationSound sound) override;

    // The service's answer to the capability question, once it has come.
    std::optional<std::vector<std::string>> capabilities() const;

    // What outlives a call in flight; replies hold it only weakly.
    struct State;

  private:
    std::shared_ptr<State> state;
};

// The body as a markup-reading service must be given it to show exactly this text.
std::string escapeNotificationMarkup(const std::string& text);

}  // namespace Corvanta
