/*
 * Computes the overlay's next visibility from its state and an event, without touching the window,
 * and groups the states for callers. Hiding and waiting for panels can overlap:
 * hidingBeforeFirstPanels belongs to both groups, so a hide can end without ending the wait.
 */
#include "overlay/Visibility.hpp"

namespace Corvanta {

Visibility transition(Visibility state, VisibilityEvent event) {
    using V = Visibility;
    switch (event) {
        case VisibilityEvent::show:
            // Showing during a drag restarts the slide; the drag goes on.
            return state == V::resizing ? V::resizing : V::open;
        case VisibilityEvent::waitForFirstPanels:
            // A hide already under way goes on while the wait starts.
            return isHiding(state) ? V::hidingBeforeFirstPanels : V::awaitingFirstPanels;
        case VisibilityEvent::firstPanelsArrived:
            // This also ends a hide begun during the wait, whose completion in hide() then does
            // nothing.
            return isAwaitingFirstPanels(state) ? V::open : state;
        case VisibilityEvent::hide:
            return isAwaitingFirstPanels(state) ? V::hidingBeforeFirstPanels : V::hiding;
        case VisibilityEvent::hidden:
            switch (state) {
                case V::hiding:
                    return V::closed;
                case V::hidingBeforeFirstPanels:
                    return V::awaitingFirstPanels;
                // A late report must not close an overlay that was shown again.
                default:
                    return state;
            }
        case VisibilityEvent::resizeBegan:
            return state == V::open ? V::resizing : state;
        case VisibilityEvent::resizeEnded:
            return state == V::resizing ? V::open : state;
    }
    return state;
}

bool isHiding(Visibility state) {
    return state == Visibility::hiding || state == Visibility::hidingBeforeFirstPanels;
}

bool isAwaitingFirstPanels(Visibility state) {
    return state == Visibility::awaitingFirstPanels || state == Visibility::hidingBeforeFirstPanels;
}

bool isOpenWhenVisible(Visibility state) {
    return state == Visibility::open || state == Visibility::resizing;
}

}  // namespace Corvanta
