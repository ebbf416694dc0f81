/*
 * Checks what a request from a start of the program does in three situations: as part of the
 * launch, to a running application, and before any launch. A real overlay controller runs on a
 * fake scheduler, so an outcome is read only after settle() has let the waits and slides finish.
 * Results are taken from the overlay, the fake window, the preferences screen and the journal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "app/AppDelegate.hpp"
#include "fakes/DelegateWorld.hpp"
#include "fakes/OverlayFixture.hpp"

namespace Corvanta {
namespace {

using namespace Fakes;

// Longer than the wait for the page's first panels, after which the launch opens the overlay,
// and than any slide.
constexpr double settleTime = OverlayController::firstPanelsTimeout + 1.0;

// A delegate over a real overlay controller on fakes, launched the way a start asked for.
struct RequestWorld : DelegateFakes {
    // Declared before the delegate, whose initializer already uses it. The overlay factory
    // captures this, so a RequestWorld must stay where it was built.
    OverlayWorld world;
    std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>(services(
        world.settings, world.scheduler, world.workspace, [this] { return world.makeOverlay(); }));

    void settle() { world.scheduler.advance(settleTime); }
    // Also false before the launch, when the delegate has no overlay yet.
    bool overlayOpen() const { return delegate->overlay() && delegate->overlay()->isOpen(); }
    long terminations() const { return std::count(journal.begin(), journal.end(), "terminate"); }
    // The number of recorded container view changes. Only a comparison of two values means
    // something: an equal count says that nothing moved in between.
    std::size_t slides() const { return world.window.containerView.history.size(); }
};

TEST(InstanceRequest, TheFirstStartOpensWhatItWasAskedFor) {
    struct Case {
        std::optional<InstanceRequest> request;
        bool overlayOpens;
        bool preferencesShown;
    };
    // No request, toggle and show end the same way here, since there is no open overlay yet for a
    // toggle to close.
    const Case cases[] = {
        {std::nullopt, true, false},
        {InstanceRequest::toggle, true, false},
        {InstanceRequest::show, true, false},
        // Started to sit in the panel: the page loads for the ticker, the overlay stays away.
        {InstanceRequest::hide, false, false},
        {InstanceRequest::preferences, false, true},
    };
    for (const Case& c : cases) {
        // -1 marks the row without a request in failure output.
        SCOPED_TRACE(c.request ? static_cast<int>(*c.request) : -1);
        RequestWorld fixture;
        fixture.delegate->applicationDidFinishLaunching(c.request);
        fixture.settle();
        ASSERT_NE(fixture.delegate->overlay(), nullptr);
        EXPECT_EQ(fixture.overlayOpen(), c.overlayOpens);
        EXPECT_EQ(fixture.world.window.isVisible(), c.overlayOpens);
        EXPECT_EQ(fixture.preferencesScreen.visible, c.preferencesShown);
        EXPECT_EQ(fixture.world.webView.loads.size(), 1u) << "the page loads whatever is shown";
        EXPECT_EQ(fixture.terminations(), 0);
    }
}

TEST(InstanceRequest, TheRunningApplicationActsOnEachRequest) {
    struct Case {
        bool openBefore;
        InstanceRequest request;
        bool openAfter;
        bool preferencesShown;
        int terminations;
    };
    // Toggle flips the overlay, while show and hide name a target and change nothing when it is
    // already reached. Preferences leaves the overlay as it was, open or closed. Quit asks once
    // for termination and does not hide the overlay first.
    const Case cases[] = {
        {true, InstanceRequest::toggle, false, false, 0},
        {false, InstanceRequest::toggle, true, false, 0},
        {true, InstanceRequest::show, true, false, 0},
        {false, InstanceRequest::show, true, false, 0},
        {true, InstanceRequest::hide, false, false, 0},
        {false, InstanceRequest::hide, false, false, 0},
        {true, InstanceRequest::preferences, true, true, 0},
        {false, InstanceRequest::preferences, false, true, 0},
        {true, InstanceRequest::quit, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.request) << " open " << c.openBefore);
        RequestWorld fixture;
        fixture.delegate->applicationDidFinishLaunching();
        fixture.settle();
        ASSERT_TRUE(fixture.overlayOpen());
        // A plain launch ends with the overlay open, so the rows that start closed need an
        // explicit hide and time for its slide.
        if (!c.openBefore) {
            fixture.delegate->overlay()->hide();
            fixture.settle();
            ASSERT_FALSE(fixture.overlayOpen());
        }
        // Taken after settling, so slides of the launch or of the hide above are not blamed on the
        // request.
        const std::size_t slidesBefore = fixture.slides();
        fixture.delegate->applicationDidReceive(c.request);
        fixture.settle();
        EXPECT_EQ(fixture.overlayOpen(), c.openAfter);
        EXPECT_EQ(fixture.world.window.isVisible(), c.openAfter);
        EXPECT_EQ(fixture.preferencesScreen.visible, c.preferencesShown);
        EXPECT_EQ(fixture.terminations(), c.terminations);
        // Holds for show while open, hide while closed, both preferences rows and quit.
        if (c.openBefore == c.openAfter && c.request != InstanceRequest::toggle) {
            // An overlay already where it was asked to be does not slide again.
            EXPECT_EQ(fixture.slides(), slidesBefore);
        }
    }
}

// Requests that arrive early are dropped, not kept for the launch: they leave no journal entry and
// build no preferences view. Quit still gets through, exactly once.
TEST(InstanceRequest, BeforeTheLaunchOnlyQuitDoesAnything) {
    RequestWorld fixture;
    auto& delegate = fixture.delegate;
    auto& journal = fixture.journal;
    for (const InstanceRequest request : {InstanceRequest::toggle, InstanceRequest::show,
                                          InstanceRequest::hide, InstanceRequest::preferences}) {
        delegate->applicationDidReceive(request);
    }
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(fixture.preferencesScreen.viewsBuilt, 0);
    delegate->applicationDidReceive(InstanceRequest::quit);
    EXPECT_EQ(journal, CallJournal{"terminate"});
}

}  // namespace
}  // namespace Corvanta
