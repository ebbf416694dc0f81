#pragma once

#include <cmath>

namespace Corvanta {

// Screen points with the origin at the lower left of the primary display and y upwards.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }

    // The left and lower edges belong to the rectangle, the right and upper edges do not, so
    // two displays that touch never both contain the same point.
    bool contains(Point p) const {
        return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }

    // Shrinks by dx on the left and right and by dy at the top and bottom; negative values grow.
    Rect insetBy(double dx, double dy) const {
        return Rect{{origin.x + dx, origin.y + dy}, {size.width - 2 * dx, size.height - 2 * dy}};
    }

    bool operator==(const Rect&) const = default;
};

inline Rect makeRect(double x, double y, double width, double height) {
    return Rect{{x, y}, {width, height}};
}

// Whole points for horizontal window positions: halves go away from zero on both sides of the
// primary display (std::round does exactly that, unlike the banker's rounding of nearbyint).
inline double roundHalfAwayFromZero(double value) {
    return std::round(value);
}

}  // namespace Corvanta
