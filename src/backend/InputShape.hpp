#pragma once

#include <optional>
#include <vector>

#include "platform/Geometry.hpp"

namespace Corvanta {

// Whole pixels of a window: origin at its top left, y downwards.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

// The two resize grips are squares of this side in the content's bottom corners.
inline constexpr double gripSide = 22;

// The whole pixels `area` (in content points, which are the window's own) covers inside a window
// of the given size; none when it misses the window. Areas come from the page,
// so they may be of any size: clipping to the window comes before any conversion to integers,
// and an area with a coordinate that is not a number covers nothing.
std::optional<PixelRect> pixelsWithin(const ContentRect& area, Size window);

// What `areas` of the content cover of the window while the content, which has the window's size
// and clips them, sits at `offset` (its origin inside the window, y upwards, so an offset of
// (0, height) holds it wholly above the window's top edge).
std::vector<PixelRect> coveredPixels(const std::vector<ContentRect>& areas, Point offset,
                                     Size window);

// Where the overlay window takes presses: only where its content is at the moment. That is the
// page's panels (already grown by their tolerance), or the whole content when no panel is known,
// and the grips once the content has come to rest; everywhere else presses go to the windows
// below. The content has the window's size.
std::vector<PixelRect> inputShape(const std::optional<std::vector<ContentRect>>& panels,
                                  Point offset, Size window);

}  // namespace Corvanta
