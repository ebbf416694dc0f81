#include "overlay/OverlayController.hpp"

#include "overlay/ScriptProxy.hpp"

namespace Corvanta {

OverlayController::OverlayController(Services services)
    : services(services),
      overlayPanel(services.window, services.editing),
      animator(services.clock, services.scheduler) {}

std::shared_ptr<OverlayController> OverlayController::create(Services services) {
    std::shared_ptr<OverlayController> controller(new OverlayController(services));
    controller->construct();
    return controller;
}

void OverlayController::construct() {
    std::weak_ptr<OverlayController> weak = weak_from_this();
    PanelWindow& window = services.window;

    // The web view keeps the proxy and these callbacks; all of them hold the overlay weakly.
    auto proxy = std::make_shared<ScriptProxy>(weak);
    WebViewCallbacks callbacks;
    callbacks.scriptMessage = [proxy](const nlohmann::json& body) {
        proxy->didReceiveScriptMessage(body);
    };
    callbacks.didCommit = [weak] {
        if (auto self = weak.lock()) {
            self->didCommitNavigation();
        }
    };
    callbacks.didFinish = [weak] {
        if (auto self = weak.lock()) {
            self->didFinishNavigation();
        }
    };
    callbacks.didFail = [weak] {
        if (auto self = weak.lock()) {
            self->didFailNavigation();
        }
    };
    callbacks.decidePolicy = [weak](const NavigationAction& action) {
        auto self = weak.lock();
        return self ? self->decidePolicy(action) : PolicyDecision::allow;
    };
    services.webView.configure(
        WebViewConfiguration{services.settings.isDev(), "cv", capabilitiesScript},
        std::move(callbacks));

    window.setKeyHandler([weak](const KeyEvent& press) {
        auto self = weak.lock();
        return self && self->overlayPanel.performKeyEquivalent(press);
    });

    // The two bottom corners carry grips; the top edge stays put under the panel bar.
    for (const auto& [corner, gripCorner] :
         {std::pair{ResizeGrip::Corner::bottomLeft, GripCorner::bottomLeft},
          std::pair{ResizeGrip::Corner::bottomRight, GripCorner::bottomRight}}) {
        auto grip = std::make_unique<ResizeGrip>(corner, services.screens);
        grip->onResize = [weak, corner](ResizeGrip::Phase phase, Size delta) {
            if (auto self = weak.lock()) {
                self->resize(corner, phase, delta);
            }
        };
        ResizeGrip* routed = grip.get();
        window.setGripHandler(gripCorner, [weak, routed](GripEvent event) {
            if (auto self = weak.lock()) {
                routed->handle(event);
            }
        });
        resizeGrips.push_back(std::move(grip));
    }

    overlayPanel.undoHandler = [weak](UndoDirection direction) {
        if (auto self = weak.lock()) {
            self->undoPageCall(direction);
        }
    };
    overlayPanel.clipHandler = [weak](const std::string& command, EditingAction fallback) {
        if (auto self = weak.lock()) {
            self->clipPageCall(command, fallback);
        }
    };

    watchingOutsideClicks = services.workspace.addGlobalMouseDownMonitor([weak] {
        if (auto self = weak.lock()) {
            self->clickedOutside();
        }
    });
    services.workspace.observeContextChanges([weak](const ContextEvent& event) {
        if (auto self = weak.lock()) {
            self->contextChanged(event);
        }
    });

    if (services.settings.isDev()) {
        if (const auto appearance = services.environment.variable("CV_APPEARANCE")) {
            window.setAppearance(*appearance == "dark" ? Appearance::dark : Appearance::light);
        }
    }

    restorePlacement(screenWithMouse());
    load();

    if (const auto prefix = services.environment.variable("CV_DEBUG_SNAPSHOT")) {
        services.scheduler.after(snapshotDelay, [weak, path = *prefix] {
            if (auto self = weak.lock()) {
                self->debugSnapshot(path);
            }
        });
    }
}

}  // namespace Corvanta
