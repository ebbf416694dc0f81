#include "overlay/OverlayController.hpp"

#include <algorithm>

#include "common/Url.hpp"

namespace Corvanta {

namespace {

// Schemes the desktop may open for the page. Anything else (file:, ssh:, custom handlers) could
// start local programs on the page's say-so.
bool mayOpenOutside(const Url& url) {
    return url.scheme == "http" || url.scheme == "https" || url.scheme == "mailto";
}

// The text with its control characters written out, so that it stays on one log line.
std::string printable(const std::string& text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            result += "\\x";
            result += digits[u >> 4];
            result += digits[u & 0xF];
        } else {
            result += c;
        }
    }
    return result;
}

}  // namespace

void OverlayController::load() {
    const std::string server = services.settings.serverURL();
    const std::string text = server + "/overlay?mode=" + std::string(rawValue(placement.mode));
    if (!Settings::isServerURL(server) || !Url::parse(text)) {
        refuseLoad(server);
        return;
    }
    services.webView.load(text, loadTimeout);
}

void OverlayController::refuseLoad(const std::string& server) {
    services.log.log("server-URL onleesbaar (" + printable(server) +
                     "), de overlay laadt geen pagina");
    // Nothing was loaded, so no failure will be reported; without one the overlay would open
    // only after its wait, as an invisible window taking every press. It fails the way a load
    // does: a moment later, once the launch has started that wait.
    services.scheduler.after(0, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->didFailNavigation();
        }
    });
}

void OverlayController::setMode(OverlayMode requested, Reload reload) {
    if (requested == placement.mode && reload == Reload::page) {
        return;
    }
    storeCurrentSize();
    placement.mode = requested;
    const auto screen = currentScreen();
    if (screen) {
        const Rect target =
            PlacementMemory::restingFrame(placement.sizeInForce(), screen->visibleFrame);
        std::weak_ptr<OverlayController> weak = weak_from_this();
        animator.move(services.window, target, modeChangeDuration, [weak] {
            if (auto self = weak.lock()) {
                self->savePlacement();
            }
        });
    }
    if (reload == Reload::page) {
        services.webView.evaluateJavaScript(setModeCall(placement.mode), nullptr);
    }
    savePlacement();
}

void OverlayController::didCommitNavigation() {
    // The view names the committed page now; before the commit it may name the page a load or
    // a redirect is heading to, while the previous page still runs and posts.
    const auto current = services.webView.currentURL();
    const auto committed = current ? Url::parse(*current) : std::nullopt;
    committedOrigin = committed ? committed->origin() : std::nullopt;
    layout.clear();
    updateGlass();
    if (wholeSheetTimer) {
        wholeSheetTimer->cancel();
    }
    std::weak_ptr<OverlayController> weak = weak_from_this();
    wholeSheetTimer = services.scheduler.after(wholeSheetDelay, [weak] {
        auto self = weak.lock();
        if (self && !self->layout.hasPanels()) {
            self->layout.showWholeSheet();
            self->updateGlass();
        }
    });
}

void OverlayController::didFinishNavigation() {
    const auto current = services.webView.currentURL();
    if (!current) {
        return;
    }
    const auto url = Url::parse(*current);
    if (url && url->path == "/login" && placement.mode == OverlayMode::compact) {
        setMode(OverlayMode::expanded, Reload::none);
    }
}

void OverlayController::didFailNavigation() {
    showWholeSheet();
}

void OverlayController::pageProcessEnded() {
    // The panels the page declared went with it; until it is back the whole sheet shows, so the
    // overlay stays visible and clickable rather than an empty, click-through window.
    layout.clear();
    layout.showWholeSheet();
    updateGlass();
    if (pageRestart && !pageRestart->isCancelled()) {
        return;
    }
    const double delay = restartBackoff.delayAfterEnd(services.clock.mediaTime());
    pageRestart = services.scheduler.after(delay, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->pageRestart.reset();
            self->restartBackoff.restarted(self->services.clock.mediaTime());
            self->load();
        }
    });
}

void OverlayController::openOutside(const std::string& text) {
    const auto url = Url::parse(text);
    if (!url || !mayOpenOutside(*url)) {
        return;
    }
    switch (gestures.ask()) {
        case GestureGate::Verdict::open:
            services.workspace.openURL(text);
            break;
        case GestureGate::Verdict::dropAndReport:
            services.log.log(
                "de pagina wilde de browser openen zonder klik of toets van de gebruiker; "
                "genegeerd");
            break;
        case GestureGate::Verdict::drop:
            break;
    }
}

PolicyDecision OverlayController::decidePolicy(const NavigationAction& action) {
    const auto target = action.url ? Url::parse(*action.url) : std::nullopt;
    const auto server = Url::parse(services.settings.serverURL());
    if (target && target->host && server && server->host && *target->host != *server->host &&
        action.type == NavigationType::linkActivated) {
        openOutside(*action.url);
        return PolicyDecision::cancel;
    }
    if (!action.hasTargetFrame) {
        if (action.url) {
            openOutside(*action.url);
            return PolicyDecision::cancel;
        }
        return PolicyDecision::allow;
    }
    return PolicyDecision::allow;
}

bool OverlayController::showsServerPage() const {
    const auto server = Url::parse(services.settings.serverURL());
    const auto serverOrigin = server ? server->origin() : std::nullopt;
    return committedOrigin && serverOrigin && *committedOrigin == *serverOrigin;
}

}  // namespace Corvanta
