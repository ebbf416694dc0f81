/*
 * Opens and hides the overlay by pairing the visibility state with the window and its slide
 * animation. Showing a hidden window places it, holds its content above the top edge and slides it
 * down; hiding slides it up and then takes the window off the screen. When the page has no panels
 * yet, the slide down waits for them or for a timeout. Outside presses and context changes hide an
 * open overlay only if auto-hide is on.
 */
#include "overlay/OverlayController.hpp"

namespace Corvanta {

bool OverlayController::isOpen() const {
    return services.window.isVisible() && isOpenWhenVisible(visibilityState);
}

void OverlayController::changeVisibility(VisibilityEvent event) {
    visibilityState = transition(visibilityState, event);
}

void OverlayController::toggle() {
    if (isOpen()) {
        hide();
    } else {
        show();
    }
}

double OverlayController::rootHeight() const {
    return services.window.rootSize().height;
}

void OverlayController::show() {
    PanelWindow& window = services.window;
    // Checked before the state changes, since isOpen() reads that state; showing an open overlay
    // again keeps its opening time.
    if (!isOpen()) {
        openedAt = services.clock.mediaTime();
    }
    const bool wasVisible = window.isVisible();
    if (!wasVisible) {
        restorePlacement(screenForOpening());
    }
    changeVisibility(VisibilityEvent::show);
    // A visible window keeps its content where it is, so an interrupted hide or wait carries on
    // from the current offset.
    if (!wasVisible) {
        window.container().setFrameOrigin({0, rootHeight()});
    }
    window.setAlpha(1.0);
    window.orderFrontRegardless();
    window.makeKey();
    updateGlass();
    animator.slide(window.container(), 0, openDuration, Easing::out);
}

void OverlayController::hide() {
    PanelWindow& window = services.window;
    if (!window.isVisible() || isHiding(visibilityState)) {
        return;
    }
    changeVisibility(VisibilityEvent::hide);
    std::weak_ptr<OverlayController> weak = weak_from_this();
    animator.slide(window.container(), rootHeight(), closeDuration, Easing::in, [weak] {
        auto self = weak.lock();
        // A show() during the slide leaves the state open, and then the window has to stay on the
        // screen.
        if (!self || !isHiding(self->visibilityState)) {
            return;
        }
        self->services.window.orderOut();
        self->changeVisibility(VisibilityEvent::hidden);
        // Done after the window is gone, so the content is not seen jumping back.
        self->services.window.container().setFrameOrigin({0, 0});
    });
}

void OverlayController::showWhenReady() {
    if (layout.hasPanels()) {
        show();
        return;
    }
    PanelWindow& window = services.window;
    changeVisibility(VisibilityEvent::waitForFirstPanels);
    restorePlacement(screenForOpening());
    window.container().setFrameOrigin({0, rootHeight()});
    window.setAlpha(1.0);
    window.orderFrontRegardless();
    std::weak_ptr<OverlayController> weak = weak_from_this();
    services.scheduler.after(firstPanelsTimeout, [weak] {
        if (auto self = weak.lock()) {
            self->firstPanelsArrived();
        }
    });
}

void OverlayController::firstPanelsArrived() {
    // The timeout also comes here, so a call after the wait has ended must change nothing.
    if (!isAwaitingFirstPanels(visibilityState)) {
        return;
    }
    changeVisibility(VisibilityEvent::firstPanelsArrived);
    openedAt = services.clock.mediaTime();
    services.window.makeKey();
    updateGlass();
    animator.slide(services.window.container(), 0, openDuration, Easing::out);
}

void OverlayController::clickedOutside(double pressedAt) {
    // A press made before the opening does not count: with an opening at 12.0, one stamped 11.9 is
    // ignored even if it is reported later.
    if (!services.settings.autoHide() || !isOpen() || visibilityState == Visibility::resizing ||
        pressedAt < openedAt) {
        return;
    }
    if (!isOnPanel(services.screens.pointerLocation())) {
        hide();
    }
}

void OverlayController::contextChanged(const ContextEvent& event) {
    if (!services.settings.autoHide() || !isOpen() || visibilityState == Visibility::resizing) {
        return;
    }
    // The application's own activation does not mean the user went elsewhere.
    if (event.kind == ContextEvent::Kind::applicationActivated && event.processIdentifier &&
        *event.processIdentifier == services.workspace.processIdentifier()) {
        return;
    }
    hide();
}

}  // namespace Corvanta
