/*
 * Checks how the page's list of rectangles turns into glass panels, and what follows from them:
 * the shapes drawn, the areas that take input and the hit test. Malformed entries are dropped one
 * by one and the number of panels is capped. Drawing and input both derive from the stored panels,
 * with the whole sheet as the drawing used when there are none. Input areas and hits reach four
 * points beyond a panel, the drawn shape does not.
 */
#include "overlay/GlassLayout.hpp"

#include <gtest/gtest.h>

namespace Corvanta {
namespace {

using nlohmann::json;

// Goes through the same JSON entry point as the page's list, so parsing and the cap apply to every
// layout built here.
GlassLayout withPanels(const json& rects) {
    GlassLayout layout;
    layout.setGlass(rects);
    return layout;
}

// Leaves out the radius, so panels made from it get the default of 16.
json entry(double x, double y, double w, double h) {
    return json{{"x", x}, {"y", y}, {"w", w}, {"h", h}};
}

TEST(GlassLayout, EachEntryBecomesAPanelOrIsDropped) {
    struct Case {
        const char* name;
        json entry;
        std::optional<GlassPanel> panel;
    };
    // Width and height must exceed 2: exactly 2 is dropped and 2.5 is kept. A missing or
    // non-numeric radius falls back to 16, while a bad coordinate costs the whole entry.
    // Positions, large sizes and a negative radius are kept as given, without clamping.
    const Case cases[] = {
        {"full", json{{"x", 1}, {"y", 2}, {"w", 30}, {"h", 40}, {"r", 8}},
         GlassPanel{makeContentRect(1, 2, 30, 40), 8}},
        {"widthTwo", json{{"x", 0}, {"y", 0}, {"w", 2}, {"h", 40}}, std::nullopt},
        {"heightTwo", json{{"x", 0}, {"y", 0}, {"w", 40}, {"h", 2}}, std::nullopt},
        {"widthTwoAndAHalf", json{{"x", 0}, {"y", 0}, {"w", 2.5}, {"h", 40}},
         GlassPanel{makeContentRect(0, 0, 2.5, 40), 16}},
        {"noRadius", json{{"x", 0}, {"y", 0}, {"w", 30}, {"h", 40}},
         GlassPanel{makeContentRect(0, 0, 30, 40), 16}},
        {"radiusAsText", json{{"x", 0}, {"y", 0}, {"w", 30}, {"h", 40}, {"r", "8"}},
         GlassPanel{makeContentRect(0, 0, 30, 40), 16}},
        {"xAsText", json{{"x", "1"}, {"y", 0}, {"w", 30}, {"h", 40}}, std::nullopt},
        {"missingY", json{{"x", 1}, {"w", 30}, {"h", 40}}, std::nullopt},
        {"notAnObject", json::array({1, 2, 30, 40}), std::nullopt},
        {"negativeAndHuge", json{{"x", -50}, {"y", -5}, {"w", 9000}, {"h", 40}, {"r", -3}},
         GlassPanel{makeContentRect(-50, -5, 9000, 40), -3}},
    };
    for (const Case& c : cases) {
        // A dropped entry leaves an empty list, not a panel with empty values.
        const std::vector<GlassPanel> want =
            c.panel ? std::vector<GlassPanel>{*c.panel} : std::vector<GlassPanel>{};
        EXPECT_EQ(withPanels(json::array({c.entry})).panels(), want) << c.name;
    }
}

TEST(GlassLayout, TheCapCountsPanelsNotEntries) {
    struct Case {
        std::size_t panels;
        std::size_t kept;
    };
    const Case cases[] = {{63, 63}, {64, 64}, {65, 64}, {1000, 64}};
    for (const Case& c : cases) {
        // A malformed entry before the panels does not use up a place.
        json rects = json::array({json{{"x", "bad"}}});
        for (std::size_t i = 0; i < c.panels; ++i) {
            // The x position encodes the index, so the last panel tells which ones were kept: with
            // 65 given, the last kept is index 63 at x 630.
            rects.push_back(entry(10.0 * static_cast<double>(i), 0, 8, 8));
        }
        const GlassLayout layout = withPanels(rects);
        // Stops the test on a wrong count, since back() on an empty vector is undefined.
        ASSERT_EQ(layout.panels().size(), c.kept) << c.panels;
        EXPECT_EQ(layout.panels().back().rect.minX(), 10.0 * static_cast<double>(c.kept - 1))
            << "the first ones are kept";
        ASSERT_TRUE(layout.inputAreas());
        EXPECT_EQ(layout.inputAreas()->size(), c.kept);
        EXPECT_EQ(layout.backdrops({1000, 500}).size(), c.kept);
    }
}

TEST(GlassLayout, BackdropsAndInputFollowPanelsThenTheWholeSheet) {
    const Size content{400, 300};
    const RoundedRect sheet{makeContentRect(0, 0, 400, 300), GlassLayout::containerRadius};
    struct Case {
        const char* name;
        bool panels;
        bool wholeSheet;
        std::vector<RoundedRect> backdrops;
        std::optional<std::vector<ContentRect>> input;
    };
    // No input areas at all (nullopt) means no panels are known, which differs from an empty list.
    // The panel at (10, 20) sized 100 by 50 takes input from (6, 16) over 108 by 58: four points
    // more on each side. Panels replace the sheet in the drawing, even when both are set.
    const Case cases[] = {
        {"nothing yet", false, false, {}, std::nullopt},
        {"whole sheet", false, true, {sheet}, std::nullopt},
        {"panels",
         true,
         false,
         {{makeContentRect(10, 20, 100, 50), 16}},
         std::vector<ContentRect>{makeContentRect(6, 16, 108, 58)}},
        {"panels over the whole sheet",
         true,
         true,
         {{makeContentRect(10, 20, 100, 50), 16}},
         std::vector<ContentRect>{makeContentRect(6, 16, 108, 58)}},
    };
    for (const Case& c : cases) {
        GlassLayout layout;
        if (c.wholeSheet) {
            layout.showWholeSheet();
        }
        if (c.panels) {
            layout.setGlass(json::array({entry(10, 20, 100, 50)}));
        }
        EXPECT_EQ(layout.backdrops(content), c.backdrops) << c.name;
        EXPECT_EQ(layout.inputAreas(), c.input) << c.name;
        // The request for the whole sheet is remembered while panels hide it.
        EXPECT_EQ(layout.showsWholeSheet(), c.wholeSheet) << c.name;
    }
}

TEST(GlassLayout, ClearingForgetsPanelsAndTheWholeSheet) {
    GlassLayout layout = withPanels(json::array({entry(10, 20, 100, 50)}));
    layout.showWholeSheet();
    layout.clear();
    EXPECT_FALSE(layout.hasPanels());
    EXPECT_FALSE(layout.showsWholeSheet());
    EXPECT_TRUE(layout.backdrops({400, 300}).empty());
}

TEST(GlassLayout, HitTestGrowsPanelsByFourPoints) {
    // The window's frame in screen points: content y 0 is screen y 600.
    const Rect frame = makeRect(500, 300, 400, 300);
    struct Case {
        const char* name;
        bool panels;
        Point point;
        bool on;
    };
    // The panel spans content x 10 to 110 and y 10 to 60, or 6 to 114 and 6 to 64 once grown. On
    // screen that is x 506 to 614 and y 536 to 594, as content y runs down and screen y up. The
    // right edge is exclusive: 613 hits and 614 misses. Without panels the whole window counts as
    // hit.
    const Case cases[] = {
        {"no panels, lower left corner", false, {500, 300}, true},
        {"no panels, upper right corner", false, {899, 599}, true},
        {"no panels, right of the window", false, {900, 400}, false},
        {"no panels, left of the window", false, {499, 400}, false},
        {"left margin", true, {506, 590}, true},
        {"beyond the left margin", true, {505, 590}, false},
        {"lower right margin", true, {613, 537}, true},
        {"beyond the right margin", true, {614, 537}, false},
        {"between panel and edge", true, {700, 500}, false},
        {"panel, but outside the window", true, {506, 600}, false},
    };
    for (const Case& c : cases) {
        const GlassLayout layout =
            c.panels ? withPanels(json::array({entry(10, 10, 100, 50)})) : GlassLayout{};
        EXPECT_EQ(layout.isOnPanel(c.point, frame), c.on) << c.name;
    }
}

}  // namespace
}  // namespace Corvanta
