/*
 * Keeps the window's glass in step with the layout: a change goes into the layout first, then
 * updateGlass hands the result to the window.
 */
#include "overlay/OverlayController.hpp"

namespace Corvanta {

void OverlayController::setGlass(const nlohmann::json& rects) {
    layout.setGlass(rects);
    updateGlass();
    if (layout.hasPanels()) {
        firstPanelsArrived();
    }
}

void OverlayController::updateGlass() {
    const Size bounds = services.window.rootSize();
    if (bounds.width <= 1 || bounds.height <= 1) {
        return;
    }
    services.window.setBackdrops(layout.backdrops(bounds));
    services.window.setInputPanels(layout.inputAreas());
}

void OverlayController::showWholeSheet() {
    if (layout.hasPanels()) {
        return;
    }
    layout.showWholeSheet();
    updateGlass();
    // The sheet counts as panels arriving, so a failed load also ends the wait to open.
    firstPanelsArrived();
}

bool OverlayController::isOnPanel(Point point) const {
    return layout.isOnPanel(point, services.window.frame());
}

}  // namespace Corvanta
