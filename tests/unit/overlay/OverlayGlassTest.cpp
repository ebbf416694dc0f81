/*
 * Follows the page's panel list through the controller to the window, checking the backdrops drawn
 * and the areas that take input. It also covers how panels end the wait for the first showing, how
 * they rank against the whole sheet and what happens while the window has no usable size. The last
 * test fixes the wording of the state lines used for diagnosis.
 */
#include <gtest/gtest.h>

#include "fakes/OverlayFixture.hpp"

namespace Corvanta {
namespace {

using nlohmann::json;

struct GlassFixture : ::testing::Test {
    Fakes::OverlayWorld world;
    // Declared after the world because it is built from the world's fakes, and destroyed before
    // them.
    std::shared_ptr<OverlayController> overlay = world.makeOverlay();
};

TEST_F(GlassFixture, ABadEntryDoesNotSpoilTheOthers) {
    world.webView.post(
        json{{"type", "panels"},
             {"rects", json::array({
                           json{{"x", 10}, {"y", 10}, {"w", 100}, {"h", 50}},
                           json{{"x", "oops"}, {"y", 0}, {"w", 30}, {"h", 40}},
                           json{{"x", 300}, {"y", 10}, {"w", 200}, {"h", 50}, {"r", 12}},
                       })}});
    // The first panel gives no radius and gets 16, the last keeps its 12. The entry between them
    // vanishes without shifting or changing either.
    EXPECT_EQ(overlay->glassPanels(),
              (std::vector<GlassPanel>{{makeContentRect(10, 10, 100, 50), 16},
                                       {makeContentRect(300, 10, 200, 50), 12}}));
    EXPECT_EQ(world.window.backdrops,
              (std::vector<RoundedRect>{{makeContentRect(10, 10, 100, 50), 16},
                                        {makeContentRect(300, 10, 200, 50), 12}}));
    // Input areas are the panels grown by four points on each side: x 300 with width 200 becomes
    // 296 with width 208.
    EXPECT_EQ(world.window.inputPanels,
              (std::vector<ContentRect>{makeContentRect(6, 6, 108, 58),
                                        makeContentRect(296, 6, 208, 58)}));
}

TEST_F(GlassFixture, OnlyTheFirstSixtyFourPanelsCountForGlassPressesAndHits) {
    // Every third entry is malformed: the limit counts panels, not entries.
    json rects = json::array();
    std::vector<GlassPanel> first;
    // The loop runs until 200 valid panels exist, well past the cap. Malformed entries sit in
    // between, so the 64th valid panel is the 95th entry; a cap on entries would keep fewer.
    for (int i = 0; first.size() < 200; ++i) {
        if (i % 3 == 2) {
            rects.push_back(json{{"x", "bad"}, {"y", 0}, {"w", 10}, {"h", 10}});
            continue;
        }
        const double x = 10.0 * static_cast<double>(first.size());
        rects.push_back(json{{"x", x}, {"y", 0}, {"w", 8}, {"h", 8}, {"r", 2}});
        first.push_back(GlassPanel{makeContentRect(x, 0, 8, 8), 2});
    }
    // What remains is the expected outcome: the first 64 valid panels in the page's order.
    first.resize(GlassLayout::maximumPanels);
    world.webView.post(json{{"type", "panels"}, {"rects", rects}});

    EXPECT_EQ(overlay->glassPanels(), first);
    EXPECT_EQ(world.window.backdrops.size(), GlassLayout::maximumPanels);
    ASSERT_TRUE(world.window.inputPanels);
    EXPECT_EQ(world.window.inputPanels->size(), GlassLayout::maximumPanels);
    // The 64th panel starts at x 630 and is 8 wide, so with the margin it covers 626 to 642.
    EXPECT_EQ(world.window.inputPanels->back(), makeContentRect(626, -4, 16, 16));
    // The window rests at (40, 210, 1360, 665): page row 4 is screen y 871.
    EXPECT_TRUE(overlay->isOnPanel({40 + 634, 871}));
    // Column 644 lies past that edge but within the margin of the 65th panel, which starts at 640.
    // A hit here would mean the cap was not applied to the hit test.
    EXPECT_FALSE(overlay->isOnPanel({40 + 644, 871})) << "the 65th panel counts for nothing";
}

TEST_F(GlassFixture, PanelsEndTheWaitButAnEmptyListDoesNot) {
    overlay->showWhenReady();
    // An empty list says nothing about where the page draws, so the overlay keeps waiting.
    overlay->setGlass(json::array());
    EXPECT_TRUE(isAwaitingFirstPanels(overlay->visibility()));
    overlay->setGlass(json::array({json{{"x", 0}, {"y", 0}, {"w", 30}, {"h", 40}}}));
    EXPECT_FALSE(isAwaitingFirstPanels(overlay->visibility()));
    EXPECT_TRUE(overlay->isOpen());
}

TEST_F(GlassFixture, PanelsTakePrecedenceOverTheWholeSheet) {
    overlay->showWholeSheet();
    overlay->setGlass(json::array({json{{"x", 0}, {"y", 0}, {"w", 30}, {"h", 40}, {"r", 4}}}));
    EXPECT_TRUE(overlay->showsWholeSheet());
    EXPECT_EQ(world.window.backdrops,
              (std::vector<RoundedRect>{{makeContentRect(0, 0, 30, 40), 4}}));
    // Removing the panels brings the sheet back without a new request, at the window's full size
    // and with the container radius of 22.
    overlay->setGlass(json::array());
    EXPECT_EQ(world.window.backdrops,
              (std::vector<RoundedRect>{{makeContentRect(0, 0, 1360, 665), 22}}));
}

TEST_F(GlassFixture, NothingIsDrawnBeforeTheContentHasASize) {
    // A width of 1 counts as no size yet, even though the height is 500.
    world.window.currentFrame = makeRect(0, 0, 1, 500);
    // A recognisable leftover: if it is still there afterwards, the window was not given new
    // backdrops.
    world.window.backdrops = {{makeContentRect(1, 1, 1, 1), 1}};
    overlay->setGlass(json::array({json{{"x", 0}, {"y", 0}, {"w", 30}, {"h", 40}}}));
    EXPECT_EQ(world.window.backdrops, (std::vector<RoundedRect>{{makeContentRect(1, 1, 1, 1), 1}}));
}

TEST(StateLines, ReadAsTheDiagnosisExpects) {
    // Whole coordinates print without decimals while 210.5 keeps its half, and alpha shows a
    // decimal even for 1.0. A missing address prints as a dash, so the fields keep their places.
    EXPECT_EQ(OverlayController::firstStateLine(
                  makeRect(40, 210.5, 1360, 665), WindowDiagnostics{1.0, true, true},
                  "http://127.0.0.1:8080/overlay?mode=expanded", false),
              "frame={{40, 210.5}, {1360, 665}} level=3 alpha=1.0 visible=true onActiveSpace=true "
              "occlusion=true url=http://127.0.0.1:8080/overlay?mode=expanded loading=false");
    EXPECT_EQ(OverlayController::firstStateLine(
                  makeRect(0, 0, 0, 0), WindowDiagnostics{0.5, false, false}, std::nullopt, true),
              "frame={{0, 0}, {0, 0}} level=3 alpha=0.5 visible=false onActiveSpace=false "
              "occlusion=false url=- loading=true");
    EXPECT_EQ(OverlayController::secondStateLine(makeRect(-711, 575, 421, 300), 3, std::nullopt,
                                                 OverlayMode::compact),
              "frame={{-711, 575}, {421, 300}} level=3 url=- mode=compact");
}

}  // namespace
}  // namespace Corvanta
