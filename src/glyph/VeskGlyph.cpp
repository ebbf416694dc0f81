/*
 * Draws the icon by turning each facet's ring index into angles, the angles into corner points,
 * and filling those before the candle.
 */
#include "glyph/VeskGlyph.hpp"

#include <cmath>
#include <numbers>

namespace Corvanta::VeskGlyph {

namespace {

// The remainder in 0..7, also for negative indices.
int ringIndex(int a) {
    // C++ keeps the sign in %, so -1 gives -1, then 7.
    return ((a % 8) + 8) % 8;
}

}  // namespace

double startAngle(int a) {
    return ringIndex(a) * 45.0 + 22.5;
}

// Wraps past the last facet: 7 starts at 337.5 and ends at 22.5, the same direction as 382.5.
double endAngle(int a) {
    return ringIndex(a + 1) * 45.0 + 22.5;
}

ContentPoint pointAt(double angleDegrees, double radius) {
    const double radians = angleDegrees * std::numbers::pi / 180.0;
    return ContentPoint{centre.x + radius * std::cos(radians),
                        centre.y + radius * std::sin(radians)};
}

// Out along one edge and back along the other, so the outline never crosses itself.
std::vector<ContentPoint> facetCorners(int a) {
    return {pointAt(startAngle(a), outerRadius), pointAt(endAngle(a), outerRadius),
            pointAt(endAngle(a), innerRadius), pointAt(startAngle(a), innerRadius)};
}

// The middle is 45a + 45, plus 180; facet 5 gives 450, hence 90.
double gradientAngle(int a) {
    return std::fmod(45.0 * a + 225.0, 360.0);
}

void draw(Canvas& canvas) {
    for (const Facet& facet : facets) {
        canvas.fillPolygonWithGradient(facetCorners(facet.a), facet.start, facet.end,
                                       gradientAngle(facet.a));
    }
    canvas.fillRoundedRect(candleBody, candleBodyRadius, candleColour);
    canvas.fillRoundedRect(candleWick, candleWickRadius, candleColour);
}

}  // namespace Corvanta::VeskGlyph
