/*
 * Checks where the overlay window is placed and what is remembered about it, using fake displays
 * that have a full frame and a smaller visible frame. y grows upwards, so a window resting under
 * the top has its maxY at the visible frame's maxY. Displays, pointer and stored records have to
 * be set up before makeOverlay(), because that call already chooses a display and places the
 * window. The tests then read the window's frame, the overlay's sizes and mode, and the stored
 * records, before and after calls that show or save.
 */
#include <gtest/gtest.h>

#include "fakes/OverlayFixture.hpp"

namespace Corvanta {
namespace {

using Fakes::makeScreen;

// The id fills both string fields, so tests can tell displays apart by comparing localizedName
// with "A" or "B".
Screen display(const char* id, Rect frame, Rect visible) {
    return Screen{frame, visible, std::string(id), id};
}

// x is the visible left edge plus half the spare width, and y is the visible top minus the height:
// 1360x665 in 1440x875 gives (1440 - 1360) / 2 = 40 and 875 - 665 = 210. In the odd-width rows
// 1440 + 289.5 = 1729.5 becomes 1730, and -1000 + 289.5 = -710.5 becomes -711.
TEST(RestingFrame, CentresUnderTheTopAndStaysInsideTheVisibleFrame) {
    struct Case {
        Size size;
        Rect visible;
        Rect expected;
    };
    const Case cases[] = {
        {{1360, 665}, makeRect(0, 0, 1440, 875), makeRect(40, 210, 1360, 665)},
        {{1500, 900}, makeRect(0, 0, 2560, 1415), makeRect(530, 515, 1500, 900)},
        // An odd width puts x on a half: away from zero on either side of the primary display.
        {{421, 300}, makeRect(1440, 0, 1000, 875), makeRect(1730, 575, 421, 300)},
        {{421, 300}, makeRect(-1000, 0, 1000, 875), makeRect(-711, 575, 421, 300)},
        // Larger than the display: clamped to the visible frame.
        {{3000, 2000}, makeRect(0, 0, 1440, 875), makeRect(0, 0, 1440, 875)},
        // y is not rounded.
        {{400, 300.5}, makeRect(0, 0, 1440, 875.25), makeRect(520, 574.75, 400, 300.5)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlacementMemory::restingFrame(c.size, c.visible), c.expected)
            << c.size.width << "x" << c.size.height;
    }
}

// The expected sizes follow from the visible width less 80, at most 1500, and 0.76 of the visible
// height, at most 900. For 2560x1415 that is 2480 and 1075.4, so both caps apply. In the last row
// 0.76 of the height is 476.5, which rounds up to 477.
TEST(FirstPlacement, ExpandedSizeComesFromTheVisibleFrame) {
    struct Case {
        Size visible;
        Size expected;
    };
    const Case cases[] = {
        {{1440, 875}, {1360, 665}},
        {{2560, 1415}, {1500, 900}},
        {{1440, 850}, {1360, 646}},
        {{1440, 851}, {1360, 647}},  // 646.76 rounds up
        {{1000, 625}, {920, 475}},   // 475.0 exactly
        {{1000, 626.97368421052636}, {920, 477}},
    };
    for (const Case& c : cases) {
        Fakes::OverlayWorld world;
        // The full frame is 25 taller than the visible one, so a height taken from the wrong frame
        // shows up: 0.76 x 900 is 684, not 665.
        world.screens.displays = {display("A",
                                          makeRect(0, 0, c.visible.width, c.visible.height + 25),
                                          makeRect(0, 0, c.visible.width, c.visible.height))};
        world.screens.pointer = {10, 10};
        auto overlay = world.makeOverlay();
        EXPECT_EQ(overlay->expandedSize(), c.expected)
            << c.visible.width << "x" << c.visible.height;
        EXPECT_EQ(overlay->mode(), OverlayMode::expanded);
        EXPECT_EQ(overlay->compactSize(), PlacementMemory::defaultCompactSize);
        // Placing the window on opening asks for a deferred redraw, unlike a grip drag, and a size
        // that was merely worked out is not written to the store.
        EXPECT_EQ(world.window.frames.back().second, Redraw::deferred);
        EXPECT_EQ(world.store.writes, 0);
    }
}

// The displays meet at x = 1440. B's visible top is -180 + 1055 = 875, the same as A's, so a
// window of a given height rests at the same y on either one. The pointer starts on A, so the
// overlay opens there unless a test moves it.
struct TwoDisplays : ::testing::Test {
    Fakes::OverlayWorld world;
    Screen a = display("A", makeRect(0, 0, 1440, 900), makeRect(0, 0, 1440, 875));
    Screen b = display("B", makeRect(1440, -180, 1920, 1080), makeRect(1440, -180, 1920, 1055));

    TwoDisplays() {
        world.screens.displays = {a, b};
        world.screens.pointer = {100, 100};
    }
};

TEST_F(TwoDisplays, ACompactRecordOnOneDisplayCarriesItsModeToAnotherWithout) {
    world.settings.setPlacement(
        {{500, 320}, {1200, 700}, {0, 0}, OverlayMode::compact, std::nullopt}, a);
    auto overlay = world.makeOverlay();
    EXPECT_EQ(overlay->mode(), OverlayMode::compact);
    // The record's origin of {0, 0} plays no part in placing: the window is centred again at (1440
    // - 500) / 2 = 470, with its bottom at 875 - 320 = 555.
    EXPECT_EQ(world.window.currentFrame, makeRect(470, 555, 500, 320));

    world.screens.pointer = {2000, 0};
    overlay->show();
    EXPECT_EQ(overlay->mode(), OverlayMode::compact);
    EXPECT_EQ(overlay->compactSize(), (Size{500, 320}));
    // B has no record, so its expanded size is worked out from its own visible frame: 1920 - 80 is
    // capped at 1500, and 0.76 x 1055 = 801.8 rounds to 802. The compact size carried over from A
    // is centred at 1440 + (1920 - 500) / 2 = 2150.
    EXPECT_EQ(overlay->expandedSize(), (Size{1500, 802}));
    EXPECT_EQ(world.window.currentFrame, makeRect(2150, 555, 500, 320));
}

TEST_F(TwoDisplays, ARecordLargerThanTheDisplayIsClampedButKept) {
    world.settings.setPlacement(
        {{420, 300}, {3000, 2000}, {0, 0}, OverlayMode::expanded, std::nullopt}, a);
    auto overlay = world.makeOverlay();
    EXPECT_EQ(world.window.currentFrame, makeRect(0, 0, 1440, 875));
    // The clamp applies to the window's frame, while the size field still holds what the record
    // said.
    EXPECT_EQ(overlay->expandedSize(), (Size{3000, 2000}));
    overlay->savePlacement();
    const auto record = world.settings.placement(a);
    ASSERT_TRUE(record);
    // Saving reads the size of the current mode from the window, so the clamped 1440x875 replaces
    // 3000x2000 in the record. The compact size belongs to the other mode and keeps its 420x300.
    EXPECT_EQ(record->expandedSize, (Size{1440, 875}));
    EXPECT_EQ(record->compactSize, (Size{420, 300}));
}

// Each dimension is raised to the mode's minimum on its own, so {1000, -1} becomes 1000x380 and
// {-420, 300} becomes 300x300. The raised size is applied to the window but must not reach the
// record.
TEST_F(TwoDisplays, ARecordSmallerThanTheMinimumOpensAtTheMinimumAndStaysStored) {
    struct Case {
        const char* name;
        Placement record;
        Size applied;
    };
    const Case cases[] = {
        {"expanded, zero size",
         {{420, 300}, {0, 0}, {0, 0}, OverlayMode::expanded, std::nullopt},
         {620, 380}},
        {"expanded, negative size",
         {{420, 300}, {-1500, -900}, {0, 0}, OverlayMode::expanded, std::nullopt},
         {620, 380}},
        {"expanded, only the height too small",
         {{420, 300}, {1000, -1}, {0, 0}, OverlayMode::expanded, std::nullopt},
         {1000, 380}},
        {"compact, zero size",
         {{0, 0}, {1200, 700}, {0, 0}, OverlayMode::compact, std::nullopt},
         {300, 180}},
        {"compact, negative width",
         {{-420, 300}, {1200, 700}, {0, 0}, OverlayMode::compact, std::nullopt},
         {300, 300}},
    };
    for (const Case& c : cases) {
        // This world hides the fixture's own, so no record or write count carries over from one
        // case to the next.
        Fakes::OverlayWorld world;
        world.screens.displays = {a};
        world.screens.pointer = {100, 100};
        world.settings.setPlacement(c.record, a);
        // The baseline is taken after setPlacement(), so a write made by the setup does not count
        // against the overlay.
        const int writes = world.store.writes;
        auto overlay = world.makeOverlay();
        EXPECT_EQ(world.window.currentFrame.size, c.applied) << c.name;
        EXPECT_EQ(world.window.currentFrame.maxY(), 875) << c.name << ": rests under the top";
        EXPECT_EQ(world.settings.placement(a), c.record) << c.name;
        EXPECT_EQ(world.store.writes, writes) << c.name;
        // The other mode's size is in force after a mode change, so it is held to its minimum too.
        for (const auto& [size, minimum] :
             {std::pair{overlay->compactSize(), PlacementMemory::compactMinimum},
              std::pair{overlay->expandedSize(), PlacementMemory::expandedMinimum}}) {
            EXPECT_GE(size.width, minimum.width) << c.name;
            EXPECT_GE(size.height, minimum.height) << c.name;
        }
    }
}

TEST_F(TwoDisplays, ARecordOfNothingOnADisplayBelowTheMinimumFillsTheVisibleFrame) {
    const Screen small = display("S", makeRect(0, 0, 500, 300), makeRect(0, 0, 500, 275));
    world.screens.displays = {small};
    world.settings.setPlacement({{0, 0}, {0, 0}, {0, 0}, OverlayMode::expanded, std::nullopt},
                                small);
    // The order of the two limits matters: the zero size rises to the 620x380 minimum and is then
    // cut to the visible 500x275. With the minimum applied last, the window would be larger than
    // its display.
    auto overlay = world.makeOverlay();
    EXPECT_EQ(world.window.currentFrame, makeRect(0, 0, 500, 275));
}

TEST_F(TwoDisplays, CurrentScreenFollowsTheWindowCentreThenThePointerThenTheMain) {
    auto overlay = world.makeOverlay();
    // The centre of this frame is (1700, 150), which lies on B although the pointer is on A, so
    // the window takes precedence.
    world.window.currentFrame = makeRect(1500, 0, 400, 300);
    EXPECT_EQ(overlay->currentScreen()->localizedName, "B");
    world.window.currentFrame = makeRect(9000, 9000, 400, 300);  // its display was unplugged
    EXPECT_EQ(overlay->currentScreen()->localizedName, "A");
    world.screens.pointer = {-500, -500};
    EXPECT_EQ(overlay->screenForOpening()->localizedName, "A") << "main screen when under none";
    // x = 1440 is both A's right edge and B's left edge. The right edge is excluded from a
    // display, so exactly one of the two contains this point.
    world.screens.pointer = {1440, 0};
    EXPECT_EQ(overlay->screenForOpening()->localizedName, "B") << "left edges belong to a display";
}

// The pointer decides if it is current and on a display; otherwise the active window does, and
// after that the main display. For a window across the boundary, x from 1340 to 1740 puts 100
// points on A and 300 on B, so B is expected; from 1140 to 1540 the shares are reversed.
TEST_F(TwoDisplays, OpensUnderACurrentPointerElseWithTheActiveWindowElseOnTheMain) {
    struct Case {
        const char* name;
        bool pointerIsCurrent;
        Point pointer;
        std::optional<Rect> activeWindow;
        const char* expected;
    };
    const Case cases[] = {
        {"current pointer on B", true, {2000, 0}, makeRect(100, 100, 400, 300), "B"},
        {"current pointer on A", true, {100, 100}, makeRect(2000, 0, 400, 300), "A"},
        {"stale pointer, active window on B", false, {100, 100}, makeRect(2000, 0, 400, 300), "B"},
        {"stale pointer, active window on A", false, {2000, 0}, makeRect(100, 100, 400, 300), "A"},
        // A window across the boundary belongs where most of it is.
        {"active window mostly on B", false, {100, 100}, makeRect(1340, 0, 400, 300), "B"},
        {"active window mostly on A", false, {2000, 0}, makeRect(1140, 0, 400, 300), "A"},
        {"stale pointer, no active window", false, {2000, 0}, std::nullopt, "A"},
        {"stale pointer, active window off every display",
         false,
         {2000, 0},
         makeRect(9000, 9000, 400, 300),
         "A"},
        {"current pointer off every display, active window on B",
         true,
         {-500, -500},
         makeRect(2000, 0, 400, 300),
         "B"},
    };
    // One overlay serves all the cases, because screenForOpening() has to look at the pointer and
    // the active window afresh on each call.
    auto overlay = world.makeOverlay();
    for (const Case& c : cases) {
        world.screens.pointerIsCurrent = c.pointerIsCurrent;
        world.screens.pointer = c.pointer;
        world.screens.activeWindow = c.activeWindow;
        const auto screen = overlay->screenForOpening();
        ASSERT_TRUE(screen) << c.name;
        EXPECT_EQ(screen->localizedName, c.expected) << c.name;
    }
}

TEST_F(TwoDisplays, ShowingOpensOnTheActiveWindowsDisplayWhenThePointerIsStale) {
    // The overlay is built before the pointer goes stale, so show() must choose the display again
    // instead of keeping the first choice.
    auto overlay = world.makeOverlay();
    world.screens.pointerIsCurrent = false;
    world.screens.activeWindow = makeRect(2000, 0, 400, 300);
    overlay->show();
    EXPECT_TRUE(
        b.frame.contains({world.window.currentFrame.midX(), world.window.currentFrame.midY()}))
        << "frame " << world.window.currentFrame.minX() << "," << world.window.currentFrame.minY();
}

TEST_F(TwoDisplays, SavingWritesTheFrameForTheCurrentModeOnTheCurrentDisplay) {
    // The overlay opens compact on B, where the pointer is and whose record says so.
    world.settings.setPlacement({PlacementMemory::defaultCompactSize,
                                 {1500, 800},
                                 {0, 0},
                                 OverlayMode::compact,
                                 std::nullopt},
                                b);
    world.screens.pointer = {1600, 100};
    auto overlay = world.makeOverlay();
    ASSERT_EQ(overlay->mode(), OverlayMode::compact);
    // Changes the window behind the overlay's back, as a user's move would. The centre is (2050,
    // 350), so the current display is still B.
    world.window.currentFrame = makeRect(1600, 100, 900, 500);
    overlay->savePlacement();
    // The compact size and the origin come from the window's frame, the expanded size from the
    // overlay's field, since compact is the current mode.
    EXPECT_EQ(
        world.settings.placement(b),
        (Placement{
            {900, 500}, overlay->expandedSize(), {1600, 100}, OverlayMode::compact, std::nullopt}));
    EXPECT_EQ(world.settings.placement(a), std::nullopt);
    EXPECT_EQ(overlay->compactSize(), PlacementMemory::defaultCompactSize)
        << "saving leaves the size fields alone";
    // This is the call that copies the window's size into the field for the current mode;
    // savePlacement() alone leaves it at the default.
    overlay->storeCurrentSize();
    EXPECT_EQ(overlay->compactSize(), (Size{900, 500}));
}

// Without a display there is nothing to place on and no key to save under, so construction sets no
// frame, and showing and saving must get through without a write.
TEST(NoDisplay, PlacementLeavesTheWindowAlone) {
    Fakes::OverlayWorld world;
    world.screens.displays.clear();
    auto overlay = world.makeOverlay();
    EXPECT_TRUE(world.window.frames.empty());
    overlay->show();
    overlay->savePlacement();
    EXPECT_EQ(world.store.writes, 0);
}

}  // namespace
}  // namespace Corvanta
