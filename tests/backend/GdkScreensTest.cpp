#include "backend/gtk/GdkScreens.hpp"

#include <gtest/gtest.h>

#include "platform/Geometry.hpp"

namespace Corvanta {
namespace {

TEST(RootCoordinates, ConvertToPointsWithYUpFromThePrimaryLowerLeft) {
    // Primary 1440×900 at the root's origin; a second display of 1920×1080 to its right whose top
    // is 100 pixels higher, and a third one above the primary.
    const Rect primary = makeRect(0, 100, 1440, 900);
    EXPECT_EQ(rectFromRoot(0, 100, 1440, 900, primary), makeRect(0, 0, 1440, 900));
    EXPECT_EQ(rectFromRoot(1440, 0, 1920, 1080, primary), makeRect(1440, -80, 1920, 1080));
    EXPECT_EQ(rectFromRoot(0, 100, 1440, 875, primary), makeRect(0, 25, 1440, 875));
    const Rect shiftedPrimary = makeRect(1920, 1080, 1440, 900);
    EXPECT_EQ(rectFromRoot(0, 0, 1920, 1080, shiftedPrimary), makeRect(-1920, 900, 1920, 1080));
}

TEST(RootCoordinates, APointerOnTheTopOrBottomRowStaysOnItsDisplay) {
    const Rect primary = makeRect(0, 0, 1440, 900);
    const Rect frame = rectFromRoot(0, 0, 1440, 900, primary);
    const Point top = pointFromRoot(10, 0, primary);
    const Point bottom = pointFromRoot(10, 899, primary);
    EXPECT_TRUE(frame.contains(top));
    EXPECT_TRUE(frame.contains(bottom));
    EXPECT_EQ(top, (Point{10, 899}));
    EXPECT_EQ(bottom, (Point{10, 0}));
}

}  // namespace
}  // namespace Corvanta
