/*
 * Fixes the conventions the coordinate helpers rely on. Screen points grow upwards from the lower
 * left corner of a rectangle, content points grow downwards from its upper left corner, and
 * rounding is symmetric around zero.
 */
#include "platform/Geometry.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace Corvanta {
namespace {

TEST(RectContainment, LeftAndLowerEdgesInRightAndUpperEdgesOut) {
    const Rect r = makeRect(100, 50, 200, 100);
    const std::pair<Point, bool> cases[] = {
        {{100, 50}, true},     {{299.99, 149.99}, true}, {{300, 100}, false}, {{200, 150}, false},
        {{99.99, 100}, false}, {{200, 49.99}, false},    {{200, 100}, true},
    };
    for (const auto& [p, inside] : cases) {
        EXPECT_EQ(r.contains(p), inside) << p.x << "," << p.y;
    }
}

// The shared edge at x 1440 belongs to the right display alone, so a pointer on it is found on one
// display, never on both.
TEST(RectContainment, TouchingDisplaysNeverShareAPoint) {
    const Rect left = makeRect(0, 0, 1440, 900);
    const Rect right = makeRect(1440, 0, 1920, 1080);
    EXPECT_FALSE(left.contains({1440, 10}));
    EXPECT_TRUE(right.contains({1440, 10}));
}

// The upper edge of the frame is at 300 + 300 = 600, so screen y 301 becomes 600 - 301 = 299.
// Points outside the frame are not clamped: (450, 650) gives (-50, -50).
TEST(ContentPoints, ScreenPointsTurnIntoContentPointsOfTheFrame) {
    const Rect frame = makeRect(500, 300, 400, 300);
    const std::pair<Point, ContentPoint> cases[] = {
        {{500, 600}, {0, 0}},
        {{500, 300}, {0, 300}},
        {{899, 301}, {399, 299}},
        {{450, 650}, {-50, -50}},
    };
    for (const auto& [screen, content] : cases) {
        EXPECT_EQ(toContent(screen, frame), content) << screen.x << "," << screen.y;
    }
}

// Raising by 100 takes 100 away from y, 20 - 100 = -80, because content y grows downwards; x is
// simply added.
TEST(ContentPoints, ARaisedViewMovesItsContentUp) {
    const ContentRect area = makeContentRect(10, 20, 30, 40);
    EXPECT_EQ(movedBy(area, {0, 0}), area);
    EXPECT_EQ(movedBy(area, {5, 100}), makeContentRect(15, -80, 30, 40));
    EXPECT_EQ(movedBy(area, {-5, -100}), makeContentRect(5, 120, 30, 40));
}

// The case 2.5 to 3 rules out rounding halves to the even number, and -0.5 to -1 rules out
// rounding them upwards.
TEST(Rounding, HalvesGoAwayFromZeroOnBothSides) {
    const std::pair<double, double> cases[] = {
        {40.5, 41}, {-40.5, -41}, {40.49, 40}, {-40.49, -40}, {0.5, 1}, {-0.5, -1}, {2.5, 3},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(roundHalfAwayFromZero(in), out) << in;
    }
}

}  // namespace
}  // namespace Corvanta
