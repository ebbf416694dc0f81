#include "overlay/OverlayController.hpp"

namespace Corvanta {

namespace {

std::optional<double> numberAt(const nlohmann::json& entry, const char* key) {
    const auto found = entry.find(key);
    if (found == entry.end() || !found->is_number()) {
        return std::nullopt;
    }
    return found->get<double>();
}

}  // namespace

void OverlayController::setGlass(const nlohmann::json& rects) {
    std::vector<GlassPanel> panels;
    for (const nlohmann::json& entry : rects) {
        // Each panel costs a backdrop, a piece of the input shape and of the blur region, all of
        // which the window system takes in requests of bounded size; a real page has a handful.
        if (panels.size() == maximumPanels) {
            break;
        }
        if (!entry.is_object()) {
            continue;
        }
        const auto x = numberAt(entry, "x");
        const auto y = numberAt(entry, "y");
        const auto w = numberAt(entry, "w");
        const auto h = numberAt(entry, "h");
        if (!x || !y || !w || !h || *w <= 2 || *h <= 2) {
            continue;
        }
        panels.push_back(GlassPanel{makeRect(*x, *y, *w, *h),
                                    numberAt(entry, "r").value_or(defaultPanelRadius)});
    }
    glass = std::move(panels);
    updateGlass();
    if (!glass.empty()) {
        firstPanelsArrived();
    }
}

void OverlayController::updateGlass() {
    const Size bounds = services.window.rootSize();
    if (bounds.width <= 1 || bounds.height <= 1) {
        return;
    }
    std::vector<RoundedRect> backdrops;
    if (!glass.empty()) {
        for (const GlassPanel& panel : glass) {
            backdrops.push_back(RoundedRect{panel.rect, panel.radius});
        }
    } else if (wholeSheet) {
        backdrops.push_back(
            RoundedRect{makeRect(0, 0, bounds.width, bounds.height), containerRadius});
    }
    services.window.setBackdrops(backdrops);

    // Presses between the panels belong to the windows below; near a panel's edge they are ours.
    if (glass.empty()) {
        services.window.setInputPanels(std::nullopt);
        return;
    }
    std::vector<Rect> areas;
    for (const GlassPanel& panel : glass) {
        areas.push_back(panel.rect.insetBy(-panelTolerance, -panelTolerance));
    }
    services.window.setInputPanels(areas);
}

void OverlayController::showWholeSheet() {
    if (!glass.empty()) {
        return;
    }
    wholeSheet = true;
    updateGlass();
    firstPanelsArrived();
}

bool OverlayController::isOnPanel(Point point) const {
    const Rect frame = services.window.frame();
    if (!frame.contains(point)) {
        return false;
    }
    // Without the page's panels the whole window counts as panel.
    if (glass.empty()) {
        return true;
    }
    const Point local{point.x - frame.minX(), frame.maxY() - point.y};
    for (const GlassPanel& panel : glass) {
        if (panel.rect.insetBy(-panelTolerance, -panelTolerance).contains(local)) {
            return true;
        }
    }
    return false;
}

}  // namespace Corvanta
