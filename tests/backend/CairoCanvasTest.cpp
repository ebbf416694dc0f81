// Google Test before the backend headers: Xlib's macros (None, Bool, ...) would break its own.
#include <gtest/gtest.h>

#include "platform/gtk/CairoCanvas.hpp"

#include <cstdint>
#include <cstdlib>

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
    const CairoSurface icon = renderGlyph(16);
    expectNear(pixelAt(icon.get(), 8, 8), 0x10B981, 1);
    EXPECT_EQ(pixelAt(icon.get(), 0, 0).alpha, 0) << "the corners stay clear";
}

// The top facet shades from its outer edge (at about 0.3 points) to its inner edge (at about 4.6
// points); at 48 pixels a pixel row lies near each.
TEST(GlyphPixels, TheTopFacetRunsFromItsStartColourOutsideToItsEndColourInside) {
    const CairoSurface icon = renderGlyph(48);
    expectNear(pixelAt(icon.get(), 24, 2), 0x22D3EE, 12);
    expectNear(pixelAt(icon.get(), 24, 12), 0x38BDF8, 12);
}

TEST(GlyphPixels, EverySizeIsTheSameDrawing) {
    for (const int pixels : {16, 22, 24, 32, 48, 96}) {
        SCOPED_TRACE(pixels);
        const CairoSurface icon = renderGlyph(pixels);
        expectNear(pixelAt(icon.get(), pixels / 2, pixels / 2), 0x10B981, 1);
        EXPECT_EQ(pixelAt(icon.get(), 0, pixels - 1).alpha, 0);
    }
}

TEST(GlyphPixels, TheTrayPixmapIsStraightArgbInNetworkOrder) {
    const CairoSurface icon = renderGlyph(16);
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

}  // namespace
}  // namespace Corvanta
