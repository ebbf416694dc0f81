#pragma once

#include "platform/Geometry.hpp"

namespace Corvanta {

// One panel the page declared: its area in the overlay's content points and its corner radius.
struct GlassPanel {
    ContentRect rect;
    double radius = 16;
    bool operator==(const GlassPanel&) const = default;
};

}  // namespace Corvanta
