// Google Test before the backend headers: Xlib's macros (None, Bool, ...) would break its own.
#include <gtest/gtest.h>

#include "backend/gtk/CairoCanvas.hpp"
#include "glyph/VeskGlyph.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <utility>

namespace Corvanta {
namespace {

// The colour a pixel shows, its premultiplied channels divided back by its coverage.
struct Pixel {
    int red;
    int green;
    int blue;
    int alpha;
};

Pixel pixelAt(cairo_surface_t* surface, int x, int y) {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const auto argb = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
    const int alpha = static_cast<int>(argb >> 24);
    const auto unpremultiplied = [alpha](std::uint32_t value) {
        return alpha == 0 ? 0 : static_cast<int>((value & 0xFF) * 255 / alpha);
    };
    return Pixel{unpremultiplied(argb >> 16), unpremultiplied(argb >> 8), unpremultiplied(argb),
                 alpha};
}

void expectNear(const Pixel& pixel, std::uint32_t hex, int tolerance) {
    EXPECT_GT(pixel.alpha, 0);
    EXPECT_LE(std::abs(pixel.red - static_cast<int>((hex >> 16) & 0xFF)), tolerance);
    EXPECT_LE(std::abs(pixel.green - static_cast<int>((hex >> 8) & 0xFF)), tolerance);
    EXPECT_LE(std::abs(pixel.blue - static_cast<int>(hex & 0xFF)), tolerance);
}

TEST(GlyphPixels, TheCandleSitsInTheMiddleOfTheSmallestIcon) {
    const CairoSurface icon = renderPicture(VeskGlyph::picture(), 16);
    expectNear(pixelAt(icon.get(), 8, 8), 0x10B981, 1);
    EXPECT_EQ(pixelAt(icon.get(), 0, 0).alpha, 0) << "the corners stay clear";
}

// The top facet shades from its outer edge (at about 0.3 points) to its inner edge (at about 4.6
// points); at 48 pixels a pixel row lies near each.
TEST(GlyphPixels, TheTopFacetRunsFromItsStartColourOutsideToItsEndColourInside) {
    const CairoSurface icon = renderPicture(VeskGlyph::picture(), 48);
    expectNear(pixelAt(icon.get(), 24, 2), 0x22D3EE, 12);
    expectNear(pixelAt(icon.get(), 24, 12), 0x38BDF8, 12);
}

TEST(GlyphPixels, EverySizeIsTheSameDrawing) {
    for (const int pixels : {16, 22, 24, 32, 48, 96}) {
        SCOPED_TRACE(pixels);
        const CairoSurface icon = renderPicture(VeskGlyph::picture(), pixels);
        expectNear(pixelAt(icon.get(), pixels / 2, pixels / 2), 0x10B981, 1);
        EXPECT_EQ(pixelAt(icon.get(), 0, pixels - 1).alpha, 0);
    }
}

TEST(GlyphPixels, TheTrayPixmapIsStraightArgbInNetworkOrder) {
    const CairoSurface icon = renderPicture(VeskGlyph::picture(), 16);
    const NetworkPixmap pixmap = networkPixmap(icon.get());
    ASSERT_EQ(pixmap.width, 16);
    ASSERT_EQ(pixmap.height, 16);
    ASSERT_EQ(pixmap.argb.size(), 16u * 16u * 4u);
    for (const auto& [x, y] :
         {std::pair{8, 8}, std::pair{0, 0}, std::pair{8, 1}, std::pair{3, 12}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        const Pixel expected = pixelAt(icon.get(), x, y);
        const std::size_t at = (static_cast<std::size_t>(y) * 16 + x) * 4;
        EXPECT_EQ(pixmap.argb[at], expected.alpha);
        if (expected.alpha > 0) {
            EXPECT_NEAR(pixmap.argb[at + 1], expected.red, 1);
            EXPECT_NEAR(pixmap.argb[at + 2], expected.green, 1);
            EXPECT_NEAR(pixmap.argb[at + 3], expected.blue, 1);
        }
    }
    // The candle's middle, colour first after its alpha byte.
    const std::size_t middle = (8 * 16 + 8) * 4;
    EXPECT_NEAR(pixmap.argb[middle + 1], 0x10, 1);
    EXPECT_NEAR(pixmap.argb[middle + 2], 0xB9, 1);
    EXPECT_NEAR(pixmap.argb[middle + 3], 0x81, 1);
}

// The glyph as a user sees it, at 96 pixels (six a point of its 16-point drawing): an octagonal
// ring whose flat sides face up, down, left and right, eight shaded facets, a hole, and a green
// candle standing in it.
constexpr int large = 96;
constexpr double pixelsPerPoint = large / 16.0;

// The pixel at `distance` points from the centre in `degrees` (0 right, 90 down).
Pixel pixelFromCentre(cairo_surface_t* icon, double degrees, double distance) {
    const double radians = degrees * M_PI / 180.0;
    const double x = 8 + distance * std::cos(radians);
    const double y = 8 + distance * std::sin(radians);
    return pixelAt(icon, static_cast<int>(x * pixelsPerPoint),
                   static_cast<int>(y * pixelsPerPoint));
}

// The ring runs from 3.4 to 7.7 points from the centre along every direction a side faces; its
// inner corners lie 3.7 points out.
constexpr double ringInside = 3.41;
constexpr double ringOutside = 7.68;
constexpr double innerCorners = 3.69;

TEST(VeskGlyph, ARingWithNoGapsAroundAHoleAndNothingOutside) {
    const CairoSurface icon = renderPicture(VeskGlyph::picture(), large);
    for (int step = 0; step < 360; step += 5) {
        SCOPED_TRACE(testing::Message() << step << " degrees");
        for (double distance = innerCorners + 0.3; distance < ringOutside - 0.3; distance += 0.25) {
            // Facets meet edge to edge; where two share a pixel it shows a little of each.
            EXPECT_GE(pixelFromCentre(icon.get(), step, distance).alpha, 0xB0) << distance;
        }
    }
    // Beyond each side, within the image.
    for (int side = 0; side < 360; side += 45) {
        EXPECT_EQ(pixelFromCentre(icon.get(), side, 7.95).alpha, 0)
            << "beyond the side at " << side;
    }
    // The hole between the ring and the candle, beside and above the candle.
    for (const double degrees : {0.0, 45.0, 135.0, 180.0, 225.0, 315.0}) {
        EXPECT_EQ(pixelFromCentre(icon.get(), degrees, 2.6).alpha, 0) << degrees;
    }
    EXPECT_EQ(pixelFromCentre(icon.get(), 270, 3.1).alpha, 0) << "above the wick";
    EXPECT_EQ(pixelFromCentre(icon.get(), 90, 3.1).alpha, 0) << "below the wick";
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{large - 1, 0}, std::pair{0, large - 1},
                               std::pair{large - 1, large - 1}}) {
        EXPECT_EQ(pixelAt(icon.get(), x, y).alpha, 0) << "corner " << x << "," << y;
    }
}

// Mirrored left to right or top to bottom the glyph is itself; turned a quarter, its ring is.
TEST(VeskGlyph, TheShapeIsSymmetric) {
    const CairoSurface icon = renderPicture(VeskGlyph::picture(), large);
    constexpr int last = large - 1;
    constexpr double centre = last / 2.0;
    // The largest difference in coverage between a pixel and its image.
    int leftRight = 0;
    int topBottom = 0;
    int quarterTurn = 0;
    for (int y = 0; y < large; ++y) {
        for (int x = 0; x < large; ++x) {
            const int alpha = pixelAt(icon.get(), x, y).alpha;
            leftRight =
                std::max(leftRight, std::abs(alpha - pixelAt(icon.get(), last - x, y).alpha));
            topBottom =
                std::max(topBottom, std::abs(alpha - pixelAt(icon.get(), x, last - y).alpha));
            if (std::hypot(x - centre, y - centre) > ringInside * pixelsPerPoint) {
                quarterTurn =
                    std::max(quarterTurn, std::abs(alpha - pixelAt(icon.get(), y, x).alpha));
            }
        }
    }
    // Where two facets share an edge, each covers part of the pixel, and a mirror image cuts the
    // pixel grid differently; a missing or moved part differs by far more.
    constexpr int tolerance = 16;
    EXPECT_LE(leftRight, tolerance);
    EXPECT_LE(topBottom, tolerance);
    EXPECT_LE(quarterTurn, tolerance);
}

int colourDistance(const Pixel& pixel, std::uint32_t hex) {
    return std::abs(pixel.red - static_cast<int>((hex >> 16) & 0xFF)) +
           std::abs(pixel.green - static_cast<int>((hex >> 8) & 0xFF)) +
           std::abs(pixel.blue - static_cast<int>(hex & 0xFF));
}

// Each facet shades from its outer edge's colour to its inner edge's, whatever side it is on. The
// shading spans the facet's bounding box, so a slanted facet's edges show its colours a little
// mixed: each edge is near its own colour and nearer to it than to the other edge's.
TEST(VeskGlyph, EachFacetShadesFromItsOuterColourToItsInnerOne) {
    struct Row {
        const char* side;
        double degrees;
        std::uint32_t outer;
        std::uint32_t inner;
    };
    const Row rows[] = {
        {"top", 270, 0x22D3EE, 0x38BDF8},   {"upper right", 315, 0x38BDF8, 0x2563EB},
        {"right", 0, 0x2563EB, 0x1D4ED8},   {"lower right", 45, 0x1E40AF, 0x0D9488},
        {"bottom", 90, 0x14B8A6, 0x10B981}, {"lower left", 135, 0x34D399, 0x059669},
        {"left", 180, 0x0F766E, 0x06B6D4},  {"upper left", 225, 0x8B5CF6, 0x3B82F6},
    };
    const CairoSurface icon = renderPicture(VeskGlyph::picture(), large);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.side);
        const Pixel outside = pixelFromCentre(icon.get(), row.degrees, ringOutside - 0.35);
        const Pixel inside = pixelFromCentre(icon.get(), row.degrees, ringInside + 0.35);
        expectNear(outside, row.outer, 40);
        expectNear(inside, row.inner, 40);
        EXPECT_LT(colourDistance(outside, row.outer), colourDistance(outside, row.inner));
        EXPECT_LT(colourDistance(inside, row.inner), colourDistance(inside, row.outer));
    }
}

TEST(VeskGlyph, TheCandleStandsGreenInTheMiddleWithItsWickOutOfItsBody) {
    const CairoSurface icon = renderPicture(VeskGlyph::picture(), large);
    // The body, 1.5 points wide, and the wick above and below it, 1 point wide.
    for (const auto& [what, x, y] :
         {std::tuple{"body", 8.0, 8.0}, std::tuple{"body's side", 7.4, 8.0},
          std::tuple{"wick above", 8.0, 5.6}, std::tuple{"wick below", 8.0, 10.4}}) {
        SCOPED_TRACE(what);
        expectNear(pixelAt(icon.get(), static_cast<int>(x * pixelsPerPoint),
                           static_cast<int>(y * pixelsPerPoint)),
                   0x10B981, 2);
    }
    EXPECT_EQ(pixelAt(icon.get(), static_cast<int>(7.3 * pixelsPerPoint),
                      static_cast<int>(5.6 * pixelsPerPoint))
                  .alpha,
              0)
        << "beside the wick, the body's width out";
}

}  // namespace
}  // namespace Corvanta
