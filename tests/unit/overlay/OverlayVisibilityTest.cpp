/*
 * Drives an OverlayController on a hand-advanced clock and reads the outcome from the fake window:
 * its frame, visibility, key status and the offset of its content view. The overlay is hidden,
 * waiting for its first panels, open or hiding. A request changes the state at once, so isOpen is
 * true right after show while the slide still runs on the scheduler, but the window is ordered out
 * only when the hiding slide ends. Tests therefore check the state straight after a call and the
 * offset after advancing the clock.
 */
#include <gtest/gtest.h>

#include "fakes/OverlayFixture.hpp"

namespace Corvanta {
namespace {

using Fakes::makeScreen;

// One display, 1440 × 900 with a 25-point bar: the expanded overlay rests at (40, 210, 1360, 665).
// Animations end on the first tick at or past their duration.
constexpr double tick = WindowAnimator::tickInterval;

// world is declared first because the overlay is made from it; members are destroyed in reverse
// order, so the fixture lets go of the overlay before the fakes. window is only an alias into
// world.
struct VisibilityFixture : ::testing::Test {
    Fakes::OverlayWorld world;
    std::shared_ptr<OverlayController> overlay = world.makeOverlay();
    Fakes::FakePanelWindow& window = world.window;
    // The overlay's height is also the offset that holds its content fully above the top edge.
    const double H = 665;

    // Zero is the resting place; a positive value means the content is lifted.
    double offset() const { return window.containerView.origin.y; }

    // A failing ASSERT_TRUE leaves only this helper, not the calling test, which would then go on
    // with an overlay that is not open.
    void openFully() {
        overlay->show();
        world.scheduler.advance(0.36 + tick);
        ASSERT_TRUE(overlay->isOpen());
    }
    // The pointer lies inside the new display, so a fresh placement would move currentFrame there.
    // That lets a test tell a kept place from a new one.
    void addSecondDisplayUnderThePointer() {
        world.screens.displays.push_back(
            makeScreen(makeRect(1440, 0, 1920, 1080), "UUID-B", "Display B"));
        world.screens.pointer = {2000, 500};
    }
};

TEST_F(VisibilityFixture, ConstructionPlacesButShowsNothing) {
    EXPECT_EQ(window.currentFrame, makeRect(40, 210, 1360, 665));
    EXPECT_FALSE(window.visible);
    EXPECT_FALSE(overlay->isOpen());
    EXPECT_EQ(world.store.writes, 0);
}

// The steps of 5.99 and 0.01 seconds bracket the limit from both sides. After it, 0.18 seconds is
// half of the 0.36-second slide, so the content must be strictly between its two ends; the extra
// tick reaches the step that finishes it.
TEST_F(VisibilityFixture, WaitsForThePageThenOpensAfterSixSeconds) {
    overlay->showWhenReady();
    EXPECT_TRUE(window.visible);
    EXPECT_FALSE(window.key) << "appearing does not take the keyboard";
    EXPECT_EQ(window.alpha, 1.0);
    EXPECT_EQ(offset(), H) << "content held above the top edge";
    EXPECT_TRUE(isAwaitingFirstPanels(overlay->visibility()));
    EXPECT_FALSE(overlay->isOpen());

    world.scheduler.advance(5.99);
    EXPECT_FALSE(window.key);
    EXPECT_EQ(offset(), H);
    world.scheduler.advance(0.01);
    EXPECT_TRUE(window.key);
    EXPECT_TRUE(overlay->isOpen());
    world.scheduler.advance(0.18);
    EXPECT_GT(offset(), 0);
    EXPECT_LT(offset(), H);
    world.scheduler.advance(0.18 + tick);
    EXPECT_EQ(offset(), 0);
}

// The clock is never advanced here: with a panel already set, showWhenReady must open within the
// call itself.
TEST_F(VisibilityFixture, PanelsAlreadyKnownOpenAtOnce) {
    overlay->setGlass(
        nlohmann::json::array({nlohmann::json{{"x", 10}, {"y", 10}, {"w", 100}, {"h", 50}}}));
    overlay->showWhenReady();
    EXPECT_TRUE(overlay->isOpen());
    EXPECT_TRUE(window.key);
}

TEST_F(VisibilityFixture, ShowingWhileWaitingKeepsThePlaceAndTheTimeoutThenDoesNothing) {
    overlay->showWhenReady();
    addSecondDisplayUnderThePointer();
    world.scheduler.advance(1);
    overlay->show();
    EXPECT_EQ(window.currentFrame, makeRect(40, 210, 1360, 665)) << "no new placement";
    EXPECT_TRUE(overlay->isOpen());
    world.scheduler.advance(0.36 + tick);
    EXPECT_EQ(offset(), 0);
    // Only steps made from here on count. The clock stands at 1.36 seconds and a tick, so six more
    // seconds pass the limit counted from showWhenReady; a timeout still in force would leave new
    // steps in the history.
    window.containerView.history.clear();
    world.scheduler.advance(6);
    EXPECT_TRUE(window.containerView.history.empty());
}

TEST_F(VisibilityFixture, ShowFromHiddenOpensOnTheDisplayUnderThePointer) {
    addSecondDisplayUnderThePointer();
    overlay->show();
    // Display B: visible 1920 × 1055, so 1500 × 802 centred on x 2400.
    EXPECT_EQ(window.currentFrame, makeRect(1650, 253, 1500, 802));
    // The first step lifts the content by the new height of 802, not by the 665 of the first
    // display, so the placement must be settled before the slide takes its start.
    EXPECT_EQ(window.containerView.history.front(), (Point{0, 802}));
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(window.key);
    // One tick short of 0.36 seconds the slide is still under way; two ticks more put the clock
    // past its end, whichever side of the duration a tick falls on.
    world.scheduler.advance(0.36 - tick);
    EXPECT_GT(offset(), 0);
    world.scheduler.advance(2 * tick);
    EXPECT_EQ(offset(), 0);
}

// The panel has to stay visible until the 0.26-second slide has ended, or the content would vanish
// halfway. The last part repeats hide on a hidden overlay, which must start no slide and set no
// frame.
TEST_F(VisibilityFixture, HideSlidesUpThenTakesThePanelOff) {
    openFully();
    overlay->hide();
    EXPECT_TRUE(isHiding(overlay->visibility()));
    EXPECT_FALSE(overlay->isOpen());
    overlay->hide();  // a second request changes nothing
    world.scheduler.advance(0.26 - tick);
    EXPECT_TRUE(window.visible);
    EXPECT_GT(offset(), H * 0.5);
    world.scheduler.advance(2 * tick);
    EXPECT_FALSE(window.visible);
    EXPECT_FALSE(isHiding(overlay->visibility()));
    EXPECT_EQ(offset(), 0) << "container back in place for the next opening";
    const auto frames = window.frames.size();
    overlay->hide();
    world.scheduler.advance(1);
    EXPECT_FALSE(isHiding(overlay->visibility()));
    EXPECT_EQ(window.frames.size(), frames);
}

TEST_F(VisibilityFixture, ShowDuringAHideAbandonsItFromWhereTheContentIs) {
    openFully();
    overlay->hide();
    world.scheduler.advance(0.15);
    // The opening slide has to start from this height. Starting again from the full 665 would make
    // the content jump up first, and the offset one tick later would not be below it.
    const double reached = offset();
    addSecondDisplayUnderThePointer();
    overlay->show();
    EXPECT_FALSE(isHiding(overlay->visibility()));
    EXPECT_TRUE(overlay->isOpen());
    EXPECT_EQ(window.currentFrame, makeRect(40, 210, 1360, 665)) << "a visible overlay never moves";
    world.scheduler.advance(WindowAnimator::tickInterval);
    EXPECT_LT(offset(), reached);
    // Long enough for both the 0.11 seconds the hide had left and the 0.36 of the new slide, so a
    // surviving completion of the hide would have shown by now.
    world.scheduler.advance(0.5);
    EXPECT_TRUE(window.visible) << "the replaced hide never orders the panel out";
    EXPECT_EQ(offset(), 0);
}

TEST_F(VisibilityFixture, ToggleAlternatesAndOpensFromWaitingOrHiding) {
    overlay->toggle();
    EXPECT_TRUE(overlay->isOpen());
    world.scheduler.advance(0.4);
    overlay->toggle();
    EXPECT_TRUE(isHiding(overlay->visibility()));
    overlay->toggle();
    EXPECT_TRUE(overlay->isOpen());
}

// Arriving panels open the overlay only out of the waiting state; here it was never asked to show.
TEST_F(VisibilityFixture, PanelsArrivingWhenNotWaitingDoNotOpen) {
    overlay->firstPanelsArrived();
    EXPECT_FALSE(window.visible);
    EXPECT_FALSE(overlay->isOpen());
}

struct OutsideCase {
    const char* name;
    bool autoHide;
    bool interacting;
    Point pointer;
    bool hides;
};

// The page counts down from the frame's top at 210 + 665 = 875, so y 865 is page y 10. The first
// panel starts at page x 10: x 46 is page x 6, four points outside and still on the panel, while x
// 45 is five points outside and hides. The point (700, 800) is page (660, 75), inside the frame
// but on neither panel, so it hides too.
TEST_F(VisibilityFixture, OutsidePressesHideOnlyWhenAllowedAndOffThePanels) {
    // Overlay frame (40, 210, 1360, 665): the page point (6, 10) is the screen point (46, 865).
    const OutsideCase cases[] = {
        {"elsewhere", true, false, {10, 10}, true},
        {"autoHideOff", false, false, {10, 10}, false},
        {"resizing", true, true, {10, 10}, false},
        {"onPanelEdge", true, false, {46, 865}, false},
        {"beyondTolerance", true, false, {45, 865}, true},
        {"betweenPanels", true, false, {700, 800}, true},
    };
    for (const OutsideCase& c : cases) {
        // A world of its own for each case, hiding the fixture's members of the same names, so no
        // state or setting carries over.
        Fakes::OverlayWorld world;
        auto overlay = world.makeOverlay();
        world.settings.setAutoHide(c.autoHide);
        overlay->setGlass(
            nlohmann::json::array({nlohmann::json{{"x", 10}, {"y", 10}, {"w", 100}, {"h", 50}},
                                   nlohmann::json{{"x", 1000}, {"y", 10}, {"w", 300}, {"h", 50}}}));
        overlay->show();
        world.scheduler.advance(0.4);
        if (c.interacting) {
            // A grip held down, as during a resize.
            world.window.gripHandlers[GripCorner::bottomRight](GripEvent::press);
        }
        // mouseDown takes no position, so the pointer has to be in place before the press is
        // reported.
        world.screens.pointer = c.pointer;
        world.workspace.mouseDown();
        EXPECT_EQ(isHiding(overlay->visibility()), c.hides) << c.name;
    }
}

// While waiting, the window is already visible although its content is held out of sight, so a
// press outside must neither start a hide nor end the wait.
TEST_F(VisibilityFixture, PressesWhileNotOpenDoNothing) {
    overlay->showWhenReady();
    world.screens.pointer = {10, 10};
    world.workspace.mouseDown();
    EXPECT_FALSE(isHiding(overlay->visibility()));
    EXPECT_TRUE(isAwaitingFirstPanels(overlay->visibility()));
}

// A press may be reported late (a press on the desktop's panel waits to see whether it was our
// item's); what counts is when it happened, against when the overlay opened.
TEST_F(VisibilityFixture, APressReportedAfterOpeningHidesOnlyIfItCameAfterTheOpening) {
    struct Case {
        const char* name;
        // Seconds subtracted from the opening time; a negative value puts the press after it. So
        // 0.3 gives a press 0.3 seconds before the opening and -0.1 one 0.1 seconds after it.
        double pressedBeforeOpening;
        bool hides;
    };
    const Case cases[] = {
        {"pressed while closed, reported once open", 0.3, false},
        {"pressed once open", -0.1, true},
    };
    for (const Case& c : cases) {
        Fakes::OverlayWorld world;
        auto overlay = world.makeOverlay();
        world.settings.setAutoHide(true);
        world.scheduler.advance(1);
        const double openedAt = world.scheduler.mediaTime();
        overlay->show();
        // Both presses are reported at this same moment, with the 0.36-second slide over, so only
        // the time they carry can make the results differ.
        world.scheduler.advance(0.5);
        world.screens.pointer = {10, 10};
        world.workspace.mouseDownAt(openedAt - c.pressedBeforeOpening);
        EXPECT_EQ(isHiding(overlay->visibility()), c.hides) << c.name;
    }
}

struct ContextCase {
    const char* name;
    ContextEvent event;
    bool autoHide;
    bool hides;
};

// An activation without a process id counts as another application's; only the overlay's own id is
// exempt. With auto-hide off, neither kind of event tried hides anything.
TEST_F(VisibilityFixture, ChangesOfContextHideUnlessTheyAreOurOwn) {
    using K = ContextEvent::Kind;
    const int own = 4242;
    const ContextCase cases[] = {
        {"otherApplication", {K::applicationActivated, 777}, true, true},
        {"ownApplication", {K::applicationActivated, own}, true, false},
        {"unknownApplication", {K::applicationActivated, std::nullopt}, true, true},
        {"space", {K::spaceChanged, std::nullopt}, true, true},
        {"screens", {K::screenParametersChanged, std::nullopt}, true, true},
        {"spaceAutoHideOff", {K::spaceChanged, std::nullopt}, false, false},
        {"otherAutoHideOff", {K::applicationActivated, 777}, false, false},
    };
    for (const ContextCase& c : cases) {
        Fakes::OverlayWorld world;
        world.workspace.ownPid = own;
        auto overlay = world.makeOverlay();
        world.settings.setAutoHide(c.autoHide);
        // The clock is not advanced before the event, so a change of context has to hide an
        // overlay that is still sliding in.
        overlay->show();
        world.workspace.context(c.event);
        EXPECT_EQ(isHiding(overlay->visibility()), c.hides) << c.name;
    }
}

TEST_F(VisibilityFixture, CallbacksDoNothingOnceTheOverlayIsGone) {
    overlay->showWhenReady();
    // Copies of the handlers can still be called after the overlay is gone, like an event already
    // on its way. Advancing ten seconds also passes the six-second limit of the wait begun above.
    auto mouseDown = world.workspace.mouseDownAt;
    auto context = world.workspace.context;
    overlay.reset();
    mouseDown(world.scheduler.mediaTime());
    context({ContextEvent::Kind::spaceChanged, std::nullopt});
    world.scheduler.advance(10);
    EXPECT_FALSE(window.key);
}

}  // namespace
}  // namespace Corvanta
