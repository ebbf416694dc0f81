/*
 * Builds the overlay and wires it to the web view, the window and the desktop, then starts the
 * first page load. After that, control comes in through the callbacks attached here: page messages
 * and navigation from the web view, presses, keys and grips from the window, outside clicks and
 * context changes from the workspace.
 */
#include "overlay/OverlayController.hpp"

#include <functional>
#include <utility>

#include "common/WeakCallback.hpp"
#include "overlay/ScriptProxy.hpp"

namespace Corvanta {

OverlayController::OverlayController(Services services)
    : services(services),
      overlayPanel(services.window, services.editing, services.editingMenu),
      animator(services.clock, services.scheduler),
      gestures(services.clock),
      page(services.scheduler, services.clock,
           RestartBackoff(pageRestartDelay, longestPageRestartDelay, pageRestartSettleTime)) {}

std::shared_ptr<OverlayController> OverlayController::create(Services services) {
    // Two steps, because weak_from_this gives an empty pointer until a shared_ptr owns the object;
    // callbacks wired in the constructor would never find the overlay. The constructor is private,
    // so make_shared cannot call it.
    std::shared_ptr<OverlayController> controller(new OverlayController(services));
    controller->construct();
    return controller;
}

void OverlayController::construct() {
    connectWebView();
    connectWindow();
    watchDesktop();
    if (services.settings.isDev()) {
        if (const auto appearance = services.environment.variable("CV_APPEARANCE")) {
            services.window.setAppearance(*appearance == "dark" ? Appearance::dark
                                                                : Appearance::light);
        }
    }
    // Goes before load, which writes placement.mode into the page's address.
    restorePlacement(screenForOpening());
    load();
    scheduleDebugSnapshot();
}

void OverlayController::connectWebView() {
    // The services outlive the overlay, so a strong pointer in a callback they keep would hold the
    // overlay alive with them.
    std::weak_ptr<OverlayController> weak = weak_from_this();
    // The web view keeps the proxy and these callbacks.
    auto proxy = std::make_shared<ScriptProxy>(weak);
    WebViewCallbacks callbacks;
    callbacks.scriptMessage = [proxy](const nlohmann::json& body) {
        proxy->didReceiveScriptMessage(body);
    };
    callbacks.didCommit = whileAlive(weak, &OverlayController::didCommitNavigation);
    callbacks.didFinish = whileAlive(weak, &OverlayController::didFinishNavigation);
    callbacks.didFail = whileAlive(weak, &OverlayController::didFailNavigation);
    callbacks.pageProcessEnded = whileAlive(weak, &OverlayController::pageProcessEnded);
    callbacks.decidePolicy = [weak](const NavigationAction& action) {
        auto self = weak.lock();
        return self ? self->decidePolicy(action) : PolicyDecision::allow;
    };
    services.webView.configure(
        WebViewConfiguration{services.settings.isDev(), "cv", capabilitiesScript},
        std::move(callbacks));
}

void OverlayController::connectWindow() {
    std::weak_ptr<OverlayController> weak = weak_from_this();
    // Feeds the gate that openOutside asks; without this no navigation would reach the browser.
    services.window.setUserInputHandler(
        whileAlive(weak, [](OverlayController& self) { self.gestures.userActed(); }));
    services.window.setKeyHandler([weak](const KeyEvent& press) {
        auto self = weak.lock();
        return self && self->overlayPanel.performKeyEquivalent(press);
    });

    // The two bottom corners carry grips; the top edge stays put under the panel bar.
    for (const auto& [corner, gripCorner] :
         {std::pair{ResizeGrip::Corner::bottomLeft, GripCorner::bottomLeft},
          std::pair{ResizeGrip::Corner::bottomRight, GripCorner::bottomRight}}) {
        auto grip = std::make_unique<ResizeGrip>(corner, services.screens);
        // The loop's corner refers into a temporary list, so the callback keeps its own copy.
        grip->onResize = [weak, corner = corner](ResizeGrip::Phase phase, Size delta) {
            if (auto self = weak.lock()) {
                self->resize(corner, phase, delta);
            }
        };
        // Moving the unique_ptr into resizeGrips, or growing that vector, leaves the grip at this
        // address. The handler uses the bare pointer, so a grip must stay in resizeGrips as long
        // as the overlay lives.
        ResizeGrip* routed = grip.get();
        services.window.setGripHandler(
            gripCorner, whileAlive(weak, [routed](OverlayController&, GripEvent event) {
                routed->handle(event);
            }));
        resizeGrips.push_back(std::move(grip));
    }

    // Both ask the page first and fall back to the native editing action unless it answers true.
    overlayPanel.undoHandler = whileAlive(weak, &OverlayController::undoPageCall);
    overlayPanel.clipHandler = whileAlive(weak, &OverlayController::clipPageCall);
}

void OverlayController::watchDesktop() {
    std::weak_ptr<OverlayController> weak = weak_from_this();
    watchingOutsideClicks = services.workspace.addGlobalMouseDownMonitor(
        whileAlive(weak, &OverlayController::clickedOutside));
    services.workspace.observeContextChanges(whileAlive(weak, &OverlayController::contextChanged));
}

void OverlayController::scheduleDebugSnapshot() {
    if (const auto prefix = services.environment.variable("CV_DEBUG_SNAPSHOT")) {
        // Runs once, 8 seconds after construction. The task takes its own copy of the path because
        // prefix is gone by then.
        services.scheduler.after(
            snapshotDelay, whileAlive(weak_from_this(), [path = *prefix](OverlayController& self) {
                self.debugSnapshot(path);
            }));
    }
}

}  // namespace Corvanta
