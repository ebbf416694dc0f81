#include "overlay/GlassLayout.hpp"

#include <algorithm>

#include "common/JsonFields.hpp"

namespace Corvanta {

void GlassLayout::setGlass(const nlohmann::json& rects) {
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
        const auto x = numberField(entry, "x");
        const auto y = numberField(entry, "y");
        const auto w = numberField(entry, "w");
        const auto h = numberField(entry, "h");
        if (!x || !y || !w || !h || *w <= 2 || *h <= 2) {
            continue;
        }
        panels.push_back(GlassPanel{makeContentRect(*x, *y, *w, *h),
                                    numberField(entry, "r").value_or(defaultPanelRadius)});
    }
    glass = std::move(panels);
}

void GlassLayout::clear() {
    glass.clear();
    wholeSheet = false;
}

void GlassLayout::showWholeSheet() {
    wholeSheet = true;
}

std::vector<RoundedRect> GlassLayout::backdrops(Size content) const {
    std::vector<RoundedRect> drawn;
    if (!glass.empty()) {
        for (const GlassPanel& panel : glass) {
            drawn.push_back(RoundedRect{panel.rect, panel.radius});
        }
    } else if (wholeSheet) {
        drawn.push_back(
            RoundedRect{makeContentRect(0, 0, content.width, content.height), containerRadius});
    }
    return drawn;
}

std::optional<std::vector<ContentRect>> GlassLayout::inputAreas() const {
    // Presses between the panels belong to the windows below; near a panel's edge they are ours.
    if (glass.empty()) {
        return std::nullopt;
    }
    std::vector<ContentRect> areas;
    for (const GlassPanel& panel : glass) {
        areas.push_back(panel.rect.insetBy(-panelTolerance, -panelTolerance));
    }
    return areas;
}

bool GlassLayout::isOnPanel(Point point, Rect frame) const {
    if (!frame.contains(point)) {
        return false;
    }
    if (glass.empty()) {
        return true;
    }
    const ContentPoint local = toContent(point, frame);
    return std::any_of(glass.begin(), glass.end(), [local](const GlassPanel& panel) {
        return panel.rect.insetBy(-panelTolerance, -panelTolerance).contains(local);
    });
}

}  // namespace Corvanta
