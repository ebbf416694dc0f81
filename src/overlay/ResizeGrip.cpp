/*
 * Turns a press, drags and a release into began, changed and ended calls of onResize, each skipped
 * when no callback is set.
 */
#include "overlay/ResizeGrip.hpp"

namespace Corvanta {

ResizeGrip::ResizeGrip(Corner corner, const Screens& pointer)
    : ownCorner(corner), pointer(pointer) {}

void ResizeGrip::mouseDown() {
    start = pointer.pointerLocation();
    if (onResize) {
        onResize(Phase::began, {0, 0});
    }
}

void ResizeGrip::mouseDragged() {
    const Point location = pointer.pointerLocation();
    if (onResize) {
        // Screen y grows upwards: from a press at (500, 200), a drag to (530, 160) reports (30,
        // -40).
        onResize(Phase::changed, {location.x - start.x, location.y - start.y});
    }
}

void ResizeGrip::mouseUp() {
    if (onResize) {
        onResize(Phase::ended, {0, 0});
    }
}

void ResizeGrip::handle(GripEvent event) {
    switch (event) {
        case GripEvent::press:
            mouseDown();
            break;
        case GripEvent::drag:
            mouseDragged();
            break;
        case GripEvent::release:
            mouseUp();
            break;
    }
}

}  // namespace Corvanta
