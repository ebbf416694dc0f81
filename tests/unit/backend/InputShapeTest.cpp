/*
 * Checks the geometry that turns content rectangles in doubles into whole window pixels. The tests
 * begin with pixelsWithin, which clips one rectangle to the window, then cover the two functions
 * that also shift the content up by an offset: inputShape, which adds the corner grips, and
 * coveredPixels. They share one window of 1500 by 821, from which the expected numbers follow.
 */
#include "backend/InputShape.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace Corvanta {
namespace {

// Close to the largest double, about 1.8e308: huge * 1.5 is still finite, but huge + huge
// overflows to infinity, which is what the right edge of the "huge origin" case comes to.
constexpr double huge = 1e308;
constexpr double infinity = std::numeric_limits<double>::infinity();
// Comparisons with NaN are false, so a plain range check can let it through; the cases expect no
// pixels at all.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
const Size window{1500, 821};

TEST(PixelsWithin, ClipsToTheWindowBeforeTakingWholePixels) {
    struct Case {
        const char* name;
        ContentRect area;
        std::optional<PixelRect> pixels;
    };
    // Rounding takes the floor of the near edge and the ceiling of the far one: 10.5 + 30 = 40.5
    // gives pixels 10 to 41, a width of 31. Converting a double beyond the int range is undefined
    // in C++, so clipping has to come first. An infinite origin with infinite width has a NaN
    // right edge and yields nothing.
    const Case cases[] = {
        {"inside", makeContentRect(36, 36, 408, 308), PixelRect{36, 36, 408, 308}},
        {"fractions grow outwards", makeContentRect(10.5, 20.25, 30, 40.5),
         PixelRect{10, 20, 31, 41}},
        {"over the left and top edges", makeContentRect(-50, -30, 100, 60),
         PixelRect{0, 0, 50, 30}},
        {"over the right and bottom edges", makeContentRect(1400, 800, 200, 50),
         PixelRect{1400, 800, 100, 21}},
        {"left of the window", makeContentRect(-100, 10, 100, 10), std::nullopt},
        {"below the window", makeContentRect(10, 821, 10, 10), std::nullopt},
        {"huge size", makeContentRect(10, 10, huge, huge), PixelRect{10, 10, 1490, 811}},
        {"huge everything", makeContentRect(-huge, -huge, huge * 1.5, huge * 1.5),
         PixelRect{0, 0, 1500, 821}},
        {"huge origin", makeContentRect(huge, 10, huge, 10), std::nullopt},
        {"infinite size", makeContentRect(0, 0, infinity, infinity), PixelRect{0, 0, 1500, 821}},
        {"infinite origin", makeContentRect(-infinity, 0, infinity, 10), std::nullopt},
        {"not a number", makeContentRect(notANumber, 0, 10, 10), std::nullopt},
        {"size not a number", makeContentRect(0, 0, 10, notANumber), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pixelsWithin(c.area, window), c.pixels) << c.name;
    }
    EXPECT_EQ(pixelsWithin(makeContentRect(0, 0, 10, 10), Size{0, 821}), std::nullopt)
        << "no window";
}

TEST(InputShape, IsWhereTheContentIsAtItsOffset) {
    const std::vector<ContentRect> panels{makeContentRect(36, 36, 408, 308),
                                          makeContentRect(556, 36, 408, 308)};
    // The grips are 22 pixel squares in the bottom corners: 1500 - 22 = 1478 and 821 - 22 = 799.
    const PixelRect leftGrip{0, 799, 22, 22};
    const PixelRect rightGrip{1478, 799, 22, 22};
    struct Case {
        const char* name;
        std::optional<std::vector<ContentRect>> panels;
        Point offset;
        std::vector<PixelRect> shape;
    };
    // No panel list means the whole window takes input, while an empty list leaves just the grips.
    // Grips appear only at offset zero; even 0.5 drops them. At offset 200 a panel from 36 to 344
    // moves to -164 to 144, so 144 rows remain.
    const Case cases[] = {
        {"no panels, at rest", std::nullopt, {0, 0}, {{0, 0, 1500, 821}, leftGrip, rightGrip}},
        {"no panels, held above the window", std::nullopt, {0, 821}, {}},
        {"no panels, sliding in", std::nullopt, {0, 500}, {{0, 0, 1500, 321}}},
        {"panels, at rest",
         panels,
         {0, 0},
         {{36, 36, 408, 308}, {556, 36, 408, 308}, leftGrip, rightGrip}},
        {"panels, held above the window", panels, {0, 821}, {}},
        {"panels, sliding in", panels, {0, 200}, {{36, 0, 408, 144}, {556, 0, 408, 144}}},
        {"panels, fractional offset", panels, {0, 0.5}, {{36, 35, 408, 309}, {556, 35, 408, 309}}},
        {"a panel far outside",
         std::vector<ContentRect>{makeContentRect(5000, 5000, 10, 10)},
         {0, 0},
         {leftGrip, rightGrip}},
        {"an empty list", std::vector<ContentRect>{}, {0, 0}, {leftGrip, rightGrip}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(inputShape(c.panels, c.offset, window), c.shape) << c.name;
    }
}

TEST(CoveredPixels, FollowTheContentAndDropWhatIsOutOfView) {
    const std::vector<ContentRect> backdrops{makeContentRect(40, 40, 400, 300),
                                             makeContentRect(40, 700, 400, 300)};
    EXPECT_EQ(coveredPixels(backdrops, {0, 0}, window),
              (std::vector<PixelRect>{{40, 40, 400, 300}, {40, 700, 400, 121}}));
    // The second backdrop is cut at the content's edge, 821, before it moves: 700 to 821 becomes
    // 100 to 221, 121 rows. Clipping only after the shift would give 300.
    EXPECT_EQ(coveredPixels(backdrops, {0, 600}, window),
              (std::vector<PixelRect>{{40, 100, 400, 121}}))
        << "beyond the content's bottom edge nothing is covered, even where the window is";
    EXPECT_EQ(coveredPixels(backdrops, {0, 821}, window), std::vector<PixelRect>{});
}

}  // namespace
}  // namespace Corvanta
