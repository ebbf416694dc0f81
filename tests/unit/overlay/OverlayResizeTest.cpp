/*
 * Drives the overlay's two resize grips through press, drag and release, and checks the frames and
 * stored sizes that result. start() sets up one display with a record and builds the overlay;
 * drag() moves the fake pointer and calls the window's grip handlers, which read the pointer
 * rather than receive a position. The frame changes during the drag, whereas the size is
 * remembered and written at the release.
 */
#include <gtest/gtest.h>

#include "fakes/OverlayFixture.hpp"

namespace Corvanta {
namespace {

using Corner = ResizeGrip::Corner;

struct ResizeFixture : ::testing::Test {
    Fakes::OverlayWorld world;
    std::shared_ptr<OverlayController> overlay;

    // A large display so the examples' frames fit; the window starts where the example says.
    void start(Rect frame, OverlayMode mode, Rect visible = makeRect(0, 0, 2560, 1415)) {
        world.screens.displays = {Screen{
            makeRect(visible.minX(), visible.minY(), visible.size.width, visible.size.height + 25),
            visible, std::string("UUID-A"), "A"}};
        world.screens.pointer = {visible.midX(), visible.midY()};
        // The display remembers the mode the example starts in.
        world.settings.setPlacement(
            {PlacementMemory::defaultCompactSize, PlacementMemory::defaultExpandedSize,
             frame.origin, mode, std::nullopt},
            world.screens.displays[0]);
        // Storing the record above can count as a write, so the counter is cleared to leave just
        // the overlay's own writes.
        world.store.writes = 0;
        overlay = world.makeOverlay();
        // This has to follow makeOverlay(), which places the window itself and would replace the
        // frame.
        world.window.currentFrame = frame;
    }

    // Drives the grip the way the window does: press, drag by `delta` points, release.
    Rect drag(Corner corner, Size delta, bool release = true) {
        const std::size_t index = corner == Corner::bottomLeft ? 0 : 1;
        const GripCorner gripCorner =
            corner == Corner::bottomLeft ? GripCorner::bottomLeft : GripCorner::bottomRight;
        EXPECT_EQ(overlay->grips()[index]->corner(), corner);
        const Point from = world.screens.pointer;
        world.window.gripHandlers[gripCorner](GripEvent::press);
        // Two drag events, at half and then full distance, show that the size is measured from the
        // press. For a delta of 50 the pointer is at 25 and then 50; adding the two up would give
        // 75.
        world.screens.pointer = {from.x + delta.width / 2, from.y + delta.height / 2};
        world.window.gripHandlers[gripCorner](GripEvent::drag);
        world.screens.pointer = {from.x + delta.width, from.y + delta.height};
        world.window.gripHandlers[gripCorner](GripEvent::drag);
        if (release) {
            world.window.gripHandlers[gripCorner](GripEvent::release);
        }
        return world.window.currentFrame;
    }
};

// Both sides move, so the width changes by twice the pointer's distance: 50 to the right gives
// 1000 + 100 = 1100 and x = 200 - 50 = 150. The height grows once, by 30, and the top stays at
// 900. The left grip mirrors the x direction.
TEST_F(ResizeFixture, BothCornersGrowAboutTheCentreWithTheTopEdgeFixed) {
    start(makeRect(200, 300, 1000, 600), OverlayMode::expanded);
    EXPECT_EQ(drag(Corner::bottomRight, {50, -30}), makeRect(150, 270, 1100, 630));
    world.window.currentFrame = makeRect(200, 300, 1000, 600);
    EXPECT_EQ(drag(Corner::bottomLeft, {-50, -30}), makeRect(150, 270, 1100, 630));
    EXPECT_EQ(world.window.frames.back().second, Redraw::immediate);
}

TEST_F(ResizeFixture, TheModeMinimumHoldsUnlessTheDisplayIsSmaller) {
    start(makeRect(500, 600, 420, 300), OverlayMode::compact);
    // Unlimited, this drag would give 420 - 800 = -380 by 300 - 500 = -200, so both dimensions
    // stop at the compact minimum.
    EXPECT_EQ(drag(Corner::bottomRight, {-400, 500}).size, (Size{300, 180}));

    start(makeRect(0, 275, 600, 600), OverlayMode::expanded, makeRect(0, 0, 600, 875));
    const Rect frame = drag(Corner::bottomRight, {-200, 0});
    EXPECT_EQ(frame.size.width, 600) << "the visible frame wins over the 620 minimum";
}

TEST_F(ResizeFixture, DraggingPastTheBottomStopsAtTheVisibleHeight) {
    start(makeRect(580, 515, 1400, 900), OverlayMode::expanded);
    // The height would be 900 + 5000 = 5900; it is cut to 1415, which puts the bottom edge at 0.
    const Rect frame = drag(Corner::bottomRight, {0, -5000});
    EXPECT_EQ(frame.size.height, 1415);
    EXPECT_EQ(frame.maxY(), 1415) << "the top edge does not move";
}

TEST_F(ResizeFixture, ReleaseRemembersTheSizeForTheModeAndDisplay) {
    start(makeRect(1000, 1115, 420, 300), OverlayMode::compact);
    const Size expandedBefore = overlay->expandedSize();
    drag(Corner::bottomLeft, {-40, -20});
    EXPECT_EQ(overlay->compactSize(), (Size{500, 320}));
    EXPECT_EQ(overlay->expandedSize(), expandedBefore);
    const auto record = world.settings.placement(world.screens.displays[0]);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->compactSize, (Size{500, 320}));
    EXPECT_EQ(record->mode, OverlayMode::compact);
    // The width grows by 2 x 40 and the height by 20, so the origin moves from (1000, 1115) to
    // (960, 1095) with the top still at 1415.
    EXPECT_EQ(record->origin, (Point{960, 1095}));
}

TEST_F(ResizeFixture, NothingIsStoredUntilTheReleaseAndAutoHideWaits) {
    start(makeRect(200, 300, 1000, 600), OverlayMode::expanded);
    overlay->show();
    world.scheduler.advance(0.4);
    // show() places the window again, so the frame is put back before the drag.
    world.window.currentFrame = makeRect(200, 300, 1000, 600);
    drag(Corner::bottomRight, {50, -30}, /*release=*/false);
    EXPECT_TRUE(overlay->visibility() == Visibility::resizing);
    EXPECT_EQ(world.store.writes, 0);
    // The pointer is now outside the window, and a click and a space change follow. None of these
    // may start hiding while the grip is held.
    world.screens.pointer = {5, 5};
    world.workspace.mouseDown();
    world.workspace.context({ContextEvent::Kind::spaceChanged, std::nullopt});
    EXPECT_FALSE(isHiding(overlay->visibility()));
    world.window.gripHandlers[GripCorner::bottomRight](GripEvent::release);
    EXPECT_FALSE(overlay->visibility() == Visibility::resizing);
    EXPECT_EQ(world.store.writes, 1);
}

}  // namespace
}  // namespace Corvanta
