/*
 * Tracks where the committed page came from, routes its navigations and schedules its reload when
 * its process ends. Trust rests on comparing two parsed origins, and routing on the target's host,
 * the kind of navigation and whether it has a target frame. Reloads pass through one pending task,
 * whose delay comes from the back-off.
 */
#include "overlay/PageSession.hpp"

#include <utility>

namespace Corvanta {

namespace {

bool mayOpenOutside(const Url& url) {
    return url.scheme == "http" || url.scheme == "https" || url.scheme == "mailto";
}

PageSession::Route outside(const std::string& text) {
    const auto url = Url::parse(text);
    // An address that cannot be parsed, or whose scheme is not accepted, is cancelled and goes
    // nowhere.
    PageSession::Route route{PolicyDecision::cancel, std::nullopt};
    if (url && mayOpenOutside(*url)) {
        route.openOutside = text;
    }
    return route;
}

}  // namespace

PageSession::~PageSession() {
    if (pendingRestart) {
        pendingRestart->cancel();
    }
}

void PageSession::committed(const std::optional<std::string>& url) {
    const auto parsed = url ? Url::parse(*url) : std::nullopt;
    committedOrigin = parsed ? parsed->origin() : std::nullopt;
}

bool PageSession::showsServerPage(const std::string& serverURL) const {
    if (parsedServerURL != serverURL) {
        const auto server = Url::parse(serverURL);
        serverOrigin = server ? server->origin() : std::nullopt;
        parsedServerURL = serverURL;
    }
    // Two missing origins do not count as equal, so a page without one is never taken for the
    // server's.
    return committedOrigin && serverOrigin && *committedOrigin == *serverOrigin;
}

PageSession::Route PageSession::route(const NavigationAction& action,
                                      const std::string& serverURL) {
    const auto target = action.url ? Url::parse(*action.url) : std::nullopt;
    const auto server = Url::parse(serverURL);
    if (target && target->host && server && server->host && *target->host != *server->host &&
        action.type == NavigationType::linkActivated) {
        return outside(*action.url);
    }
    if (!action.hasTargetFrame && action.url) {
        return outside(*action.url);
    }
    return {};
}

void PageSession::processEnded(std::function<void()> reload) {
    if (pendingRestart && !pendingRestart->isCancelled()) {
        return;
    }
    const double delay = backoff.delayAfterEnd(clock.mediaTime());
    // The task never outlives the session: the destructor cancels it.
    pendingRestart = scheduler.after(delay, [this, reload = std::move(reload)] {
        const auto run = reload;
        // Cleared before the reload runs, so a process that ends during it can schedule the next
        // restart.
        pendingRestart.reset();
        backoff.restarted(clock.mediaTime());
        run();
    });
}

}  // namespace Corvanta
