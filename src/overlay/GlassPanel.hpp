#pragma once

#include "platform/Geometry.hpp"

namespace Corvanta {

// One panel the page declared: its area in page coordinates (origin at the top left of the
// overlay's content, y downwards) and its corner radius.
struct GlassPanel {
    Rect rect;
    double radius = 16;
    bool operator==(const GlassPanel&) const = default;
};

}  // namespace Corvanta
