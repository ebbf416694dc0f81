#pragma once

#include <array>
#include <vector>

#include "platform/Canvas.hpp"

namespace Corvanta {

// The status item's icon: an octagonal ring of eight gradient facets around a green candlestick,
// drawn in code on a 16 x 16 canvas. One drawing serves every size the desktop asks for.
namespace VeskGlyph {

inline constexpr Size size{16, 16};
inline constexpr ContentPoint centre{8, 8};
inline constexpr double outerRadius = 108.0 / 13.0;
inline constexpr double innerRadius = 48.0 / 13.0;
inline constexpr Colour candleColour = Colour::hex(0x10B981);

struct Facet {
    int a;
    Colour start;
    Colour end;
};

// In drawing order; `a` places the facet on the ring, the colours run from its outer edge inward.
inline constexpr std::array<Facet, 8> facets{{
    {5, Colour::hex(0x22D3EE), Colour::hex(0x38BDF8)},
    {6, Colour::hex(0x38BDF8), Colour::hex(0x2563EB)},
    {7, Colour::hex(0x2563EB), Colour::hex(0x1D4ED8)},
    {0, Colour::hex(0x1E40AF), Colour::hex(0x0D9488)},
    {1, Colour::hex(0x14B8A6), Colour::hex(0x10B981)},
    {2, Colour::hex(0x34D399), Colour::hex(0x059669)},
    {3, Colour::hex(0x0F766E), Colour::hex(0x06B6D4)},
    {4, Colour::hex(0x8B5CF6), Colour::hex(0x3B82F6)},
}};

inline constexpr ContentRect candleBody{{7.2384615384615385, 6.407692307692308},
                                        {1.5230769230769232, 3.1846153846153844}};
inline constexpr double candleBodyRadius = 0.2741538461538462;
inline constexpr ContentRect candleWick{{7.5, 5.369230769230769}, {1.0, 5.261538461538462}};
inline constexpr double candleWickRadius = 0.5;

// The angles, in degrees, where facet `a` begins and ends on the ring: the octagons' corners lie
// at 22.5 + 45k, so their flat sides face up, down, left and right.
double startAngle(int a);
double endAngle(int a);
// The point at `angleDegrees` and `radius` from the centre.
ContentPoint pointAt(double angleDegrees, double radius);
// The facet's four corners: outer start, outer end, inner end, inner start.
std::vector<ContentPoint> facetCorners(int a);
// Across the facet from its outer edge to the centre: its middle direction turned half a turn.
double gradientAngle(int a);

// The whole glyph, facets first, then the candle body and its wick over it.
void draw(Canvas& canvas);

// The glyph as the status item and notifications draw it.
inline Picture picture() {
    return Picture{size, draw};
}

}  // namespace VeskGlyph

}  // namespace Corvanta
