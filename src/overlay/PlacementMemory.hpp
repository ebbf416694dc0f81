#pragma once

#include <optional>

#include "platform/Geometry.hpp"
#include "settings/OverlayMode.hpp"
#include "settings/Placement.hpp"

namespace Corvanta {

// What the overlay keeps of its place on the display it is on: the mode and the size it has in
// each mode, taken from and turned back into that display's placement record.
struct PlacementMemory {
    static constexpr Size defaultCompactSize{420, 300};
    static constexpr Size defaultExpandedSize{1280, 760};
    static constexpr Size compactMinimum{300, 180};
    static constexpr Size expandedMinimum{620, 380};

    // Centred at the top of the visible frame, and no larger than it.
    static Rect restingFrame(Size size, Rect visibleFrame);
    static Size minimumSize(OverlayMode mode);

    // Takes the display's record; without one, an expanded size that suits the visible frame.
    void restore(const std::optional<Placement>& record, Rect visibleFrame);
    // The size of the mode in force.
    Size sizeInForce() const;
    // Keeps `size` as the size of the mode in force.
    void storeSize(Size size);
    // The record for a window resting at `frame` in the mode in force.
    Placement record(Rect frame) const;

    OverlayMode mode = OverlayMode::expanded;
    Size compactSize = defaultCompactSize;
    Size expandedSize = defaultExpandedSize;
};

}  // namespace Corvanta
