#include "overlay/OverlayController.hpp"

#include <algorithm>

#include "common/Url.hpp"

namespace Corvanta {

namespace {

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
    page.committed(services.webView.currentURL());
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
    page.processEnded([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->load();
        }
    });
}

void OverlayController::openOutside(const std::string& text) {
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
    const PageSession::Route route = PageSession::route(action, services.settings.serverURL());
    if (route.openOutside) {
        openOutside(*route.openOutside);
    }
    return route.decision;
}

bool OverlayController::showsServerPage() const {
    return page.showsServerPage(services.settings.serverURL());
}

}  // namespace Corvanta
