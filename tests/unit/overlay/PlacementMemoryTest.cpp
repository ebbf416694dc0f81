/*
 * Checks how the overlay's two sizes and its mode are restored from a stored record, or from the
 * display when there is none, and how they go back into a record. The mode selects which size the
 * current frame stands for; the other size has to pass through unchanged.
 */
#include "overlay/PlacementMemory.hpp"

#include <gtest/gtest.h>

namespace Corvanta {
namespace {

TEST(PlacementMemory, RestoringTakesTheRecordOrFitsTheDisplay) {
    struct Case {
        const char* name;
        std::optional<Placement> record;
        Rect visible;
        OverlayMode mode;
        Size compact;
        Size expanded;
    };
    // A recorded size is only raised to the minima, side by side: width 10 becomes 300 and height
    // -1 becomes 380, while 2000 stays although the display is 1440 wide. Without a record the
    // expanded size follows the display: 1440 - 80 = 1360 wide and 76 percent of 875 = 665 high.
    // The large display would give 2480 × 1075, so the limits of 1500 × 900 apply.
    const Case cases[] = {
        {"a record",
         Placement{{500, 320}, {1200, 700}, {0, 0}, OverlayMode::compact, std::nullopt},
         makeRect(0, 0, 1440, 875),
         OverlayMode::compact,
         {500, 320},
         {1200, 700}},
        {"a record under the minima",
         Placement{{10, 500}, {2000, -1}, {0, 0}, OverlayMode::expanded, std::nullopt},
         makeRect(0, 0, 1440, 875),
         OverlayMode::expanded,
         {300, 500},
         {2000, 380}},
        {"no record, a small display",
         std::nullopt,
         makeRect(0, 0, 1440, 875),
         OverlayMode::expanded,
         PlacementMemory::defaultCompactSize,
         {1360, 665}},
        {"no record, a large display",
         std::nullopt,
         makeRect(0, 0, 2560, 1415),
         OverlayMode::expanded,
         PlacementMemory::defaultCompactSize,
         {1500, 900}},
    };
    for (const Case& c : cases) {
        PlacementMemory memory;
        memory.restore(c.record, c.visible);
        EXPECT_EQ(memory.mode, c.mode) << c.name;
        EXPECT_EQ(memory.compactSize, c.compact) << c.name;
        EXPECT_EQ(memory.expandedSize, c.expanded) << c.name;
    }
}

// In compact mode the record takes 640 × 480 from the frame as the compact size and keeps 1200 ×
// 700 as the expanded one; in expanded mode the roles swap.
TEST(PlacementMemory, TheModeInForceOwnsTheSizeAndTheFrameInTheRecord) {
    const Rect frame = makeRect(100, 200, 640, 480);
    const Size compact{400, 300};
    const Size expanded{1200, 700};
    struct Case {
        OverlayMode mode;
        Size recordedCompact;
        Size recordedExpanded;
        Size storedCompact;
        Size storedExpanded;
    };
    const Case cases[] = {
        {OverlayMode::compact, frame.size, expanded, {800, 600}, expanded},
        {OverlayMode::expanded, compact, frame.size, compact, {800, 600}},
    };
    for (const Case& c : cases) {
        const std::string name(rawValue(c.mode));
        PlacementMemory memory{c.mode, compact, expanded};
        EXPECT_EQ(memory.record(frame), (Placement{c.recordedCompact, c.recordedExpanded,
                                                   frame.origin, c.mode, std::nullopt}))
            << name;
        EXPECT_EQ(memory.compactSize, compact) << name << ": making the record keeps the sizes";
        EXPECT_EQ(memory.expandedSize, expanded) << name;

        // Unlike record, storeSize does change the memory, but only the size of the mode in force.
        // It comes after the checks above, which need the sizes as first given.
        memory.storeSize({800, 600});
        EXPECT_EQ(memory.compactSize, c.storedCompact) << name;
        EXPECT_EQ(memory.expandedSize, c.storedExpanded) << name;
    }
}

}  // namespace
}  // namespace Corvanta
