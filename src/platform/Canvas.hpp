#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Geometry.hpp"

namespace Corvanta {

// An opaque sRGB colour.
struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    // 0xRRGGBB.
    static constexpr Colour hex(std::uint32_t value) {
        return Colour{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                      static_cast<std::uint8_t>(value)};
    }
    bool operator==(const Colour&) const = default;
};

// A surface the app draws its own images on, in content points (origin top left, y down) of the
// image's nominal size; the backend scales them to its pixels.
class Canvas {
  public:
    virtual ~Canvas() = default;
    // Fills the closed polygon through `corners` with a linear gradient that runs across the
    // polygon's bounding box from `start` to `end` in the direction `angleDegrees`, measured
    // from the x axis towards the y axis (so clockwise on screen).
    virtual void fillPolygonWithGradient(const std::vector<ContentPoint>& corners, Colour start,
                                         Colour end, double angleDegrees) = 0;
    virtual void fillRoundedRect(const ContentRect& rect, double radius, Colour colour) = 0;
};

// An image the app draws itself at whatever size the desktop wants: its nominal size in content
// points and the drawing, which the backend scales to its pixels.
struct Picture {
    Size size;
    std::function<void(Canvas&)> draw;
};

}  // namespace Corvanta
