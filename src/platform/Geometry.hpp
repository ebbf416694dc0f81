#pragma once

#include <cmath>

namespace Corvanta {

// The two coordinate spaces the overlay works in. Screen points have their origin at the lower
// left of the primary display and y upwards; window frames, displays and the pointer use them.
// Content points have their origin at the top left of a window's content and y downwards; the
// page's panels, the backdrops and the input shape use them. Keeping them apart as types means a
// point can only cross from one to the other through the conversions below.
enum class Space { screen, content };

template <Space space>
struct BasicPoint {
    double x = 0;
    double y = 0;
    bool operator==(const BasicPoint&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

template <Space space>
struct BasicRect {
    BasicPoint<space> origin;
    Size size;

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }

    // The edges at the smaller coordinates belong to the rectangle, the others do not, so two
    // displays that touch never both contain the same point.
    bool contains(BasicPoint<space> p) const {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }

    // Shrinks by dx on the left and right and by dy at the top and bottom; negative values grow.
    BasicRect insetBy(double dx, double dy) const {
        return BasicRect{{origin.x + dx, origin.y + dy},
                         {size.width - 2 * dx, size.height - 2 * dy}};
    }

    bool operator==(const BasicRect&) const = default;
};

using Point = BasicPoint<Space::screen>;
using Rect = BasicRect<Space::screen>;
using ContentPoint = BasicPoint<Space::content>;
using ContentRect = BasicRect<Space::content>;

inline Rect makeRect(double x, double y, double width, double height) {
    return Rect{{x, y}, {width, height}};
}

inline ContentRect makeContentRect(double x, double y, double width, double height) {
    return ContentRect{{x, y}, {width, height}};
}

// Where a screen point lies in the content of a window whose frame is `frame`.
inline ContentPoint toContent(Point point, Rect frame) {
    return ContentPoint{point.x - frame.minX(), frame.maxY() - point.y};
}

// A view's origin inside its parent is kept in screen orientation (y upwards), so a view raised
// by `offset.y` moves its content towards smaller content y.
inline ContentRect movedBy(ContentRect area, Point offset) {
    return makeContentRect(area.minX() + offset.x, area.minY() - offset.y, area.size.width,
                           area.size.height);
}

// Whole points for horizontal window positions: halves go away from zero on both sides of the
// primary display (std::round does exactly that, unlike the banker's rounding of nearbyint).
inline double roundHalfAwayFromZero(double value) {
    return std::round(value);
}

}  // namespace Corvanta
