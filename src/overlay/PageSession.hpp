#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/Url.hpp"
#include "overlay/RestartBackoff.hpp"
#include "platform/Clock.hpp"
#include "platform/WebView.hpp"

namespace Corvanta {

// The page in the overlay as far as trust goes: where the committed page came from, which of
// its navigations stay in the overlay and which go to the browser, and when a page whose process
// ended is loaded again.
class PageSession {
  public:
    // What becomes of a navigation the page starts: the decision for the view, and the address
    // to hand to the browser, if any.
    struct Route {
        PolicyDecision decision = PolicyDecision::allow;
        std::optional<std::string> openOutside;
        bool operator==(const Route&) const = default;
    };

    PageSession(Scheduler& scheduler, Clock& clock, RestartBackoff backoff)
        : scheduler(scheduler), clock(clock), backoff(backoff) {}
    ~PageSession();
    PageSession(const PageSession&) = delete;
    PageSession& operator=(const PageSession&) = delete;

    // The view committed to the page at `url` (none when it names none).
    void committed(const std::optional<std::string>& url);
    // Whether the committed page comes from the origin of the server at `serverURL`: only such
    // a page may speak to the app.
    bool showsServerPage(const std::string& serverURL) const;

    // Links to another host, and pages asking for a new window, go to the browser (only http,
    // https and mailto addresses: anything else could start local programs on the page's say-so);
    // everything else stays.
    static Route route(const NavigationAction& action, const std::string& serverURL);

    // The page's process ended: `reload` runs once after the back-off's delay, unless a reload
    // is already waiting.
    void processEnded(std::function<void()> reload);

  private:
    Scheduler& scheduler;
    Clock& clock;
    // None before the first commit and for pages without an origin of their own.
    std::optional<Origin> committedOrigin;
    // The server's origin, parsed again only when the address changes: every message the page
    // posts asks for it.
    mutable std::optional<std::string> parsedServerURL;
    mutable std::optional<Origin> serverOrigin;
    RestartBackoff backoff;
    TaskHandle pendingRestart;
};

}  // namespace Corvanta
