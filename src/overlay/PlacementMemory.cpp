/*
 * Keeps one size per overlay mode and converts between those sizes, a placement record and a
 * window frame. A restored record sets the mode and both sizes, the mode then decides which size
 * is read or replaced, and record() combines the live frame with the other mode's stored size.
 */
#include "overlay/PlacementMemory.hpp"

#include <algorithm>

namespace Corvanta {

namespace {

Size atLeast(Size size, Size minimum) {
    return Size{std::max(size.width, minimum.width), std::max(size.height, minimum.height)};
}

}  // namespace

Rect PlacementMemory::restingFrame(Size size, Rect visibleFrame) {
    const double width = std::min(visibleFrame.size.width, size.width);
    const double height = std::min(visibleFrame.size.height, size.height);
    // In a visible frame of 1440 by 900 at the origin, a size of 1280 by 760 rests at x 80, y 140;
    // y is the bottom edge.
    const double x = roundHalfAwayFromZero(visibleFrame.midX() - width / 2);
    const double y = visibleFrame.maxY() - height;
    return makeRect(x, y, width, height);
}

Size PlacementMemory::minimumSize(OverlayMode mode) {
    return mode == OverlayMode::compact ? compactMinimum : expandedMinimum;
}

void PlacementMemory::restore(const std::optional<Placement>& record, Rect visibleFrame) {
    if (record) {
        // A stored size below the resize minimum (zero or negative ones read as valid) would
        // give a window nobody can see or grab; the record itself stays as it is.
        compactSize = atLeast(record->compactSize, compactMinimum);
        expandedSize = atLeast(record->expandedSize, expandedMinimum);
        mode = record->mode;
    } else {
        // Mode and compact size stay as they were. A visible frame of 1440 by 900 gives 1360 by
        // 684, one of 1920 by 1200 the upper limits, 1500 by 900.
        expandedSize =
            Size{std::min(1500.0, visibleFrame.size.width - 80),
                 std::min(900.0, roundHalfAwayFromZero(visibleFrame.size.height * 0.76))};
    }
}

Size PlacementMemory::sizeInForce() const {
    return mode == OverlayMode::expanded ? expandedSize : compactSize;
}

void PlacementMemory::storeSize(Size size) {
    if (mode == OverlayMode::expanded) {
        expandedSize = size;
    } else {
        compactSize = size;
    }
}

Placement PlacementMemory::record(Rect frame) const {
    return Placement{
        mode == OverlayMode::compact ? frame.size : compactSize,
        mode == OverlayMode::expanded ? frame.size : expandedSize,
        frame.origin,
        mode,
        std::nullopt,
    };
}

}  // namespace Corvanta
