/*
 * Checks the glyph's geometry by calculation and its painting through a canvas that records calls,
 * so nothing is rendered. Facets are identified by an index from 0 to 7 that advances 45 degrees
 * at a time, while drawing follows the order of the facets table, whose entries carry that index.
 * The geometry tests go by index. The drawing test walks the table and the recorded calls side by
 * side.
 */
#include "views/VeskGlyph.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace Corvanta {
namespace {

using namespace VeskGlyph;

// Keeps every drawing call in order.
struct RecordingCanvas : Canvas {
    // One record serves both kinds of call, and fields a kind does not use stay empty or zero. The
    // overrides fill it by position, so the order of the fields matters.
    struct Call {
        std::string kind;
        std::vector<ContentPoint> corners;
        ContentRect rect;
        double radius = 0;
        Colour first;
        Colour second;
        double angle = 0;
    };
    std::vector<Call> calls;

    void fillPolygonWithGradient(const std::vector<ContentPoint>& corners, Colour start, Colour end,
                                 double angleDegrees) override {
        calls.push_back({"gradient", corners, {}, 0, start, end, angleDegrees});
    }
    void fillRoundedRect(const ContentRect& rect, double radius, Colour colour) override {
        // The single colour goes into both slots.
        calls.push_back({"roundedRect", {}, rect, radius, colour, colour, 0});
    }
};

TEST(VeskGlyph, NeighbouringFacetsShareTheirEdgesAndTheRingCloses) {
    for (int a = 0; a < 8; ++a) {
        SCOPED_TRACE(a);
        const int next = (a + 1) % 8;
        EXPECT_EQ(endAngle(a), startAngle(next));
        const auto here = facetCorners(a);
        const auto there = facetCorners(next);
        ASSERT_EQ(here.size(), 4u);
        // Corners run outer start, outer end, inner end, inner start, so one facet's 1 and 2 meet
        // the next one's 0 and 3.
        EXPECT_EQ(here[1], there[0]) << "outer edge";
        EXPECT_EQ(here[2], there[3]) << "inner edge";
    }
    // Angles wrap: the eighth step gives 22.5 + 8 * 45 = 382.5, which must come back as exactly
    // 22.5.
    EXPECT_EQ(endAngle(7), 22.5);
    EXPECT_EQ(startAngle(0), 22.5);
}

// Where each facet lies on screen (its middle direction, y down) and the direction its gradient
// runs in, for every row of the table.
TEST(VeskGlyph, EachFacetLiesWhereItsIndexSaysAndShadesTowardsTheCentre) {
    struct Row {
        int a;
        double middle;
        double gradient;
        const char* position;
    };
    const Row rows[] = {
        {5, 270, 90, "top"},         {6, 315, 135, "upper right"}, {7, 0, 180, "right"},
        {0, 45, 225, "lower right"}, {1, 90, 270, "bottom"},       {2, 135, 315, "lower left"},
        {3, 180, 0, "left"},         {4, 225, 45, "upper left"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.position);
        // Facet 7 starts at 337.5, so its middle is 360, which fmod turns into the 0 of its row.
        const double middle = std::fmod(startAngle(row.a) + 22.5, 360.0);
        EXPECT_DOUBLE_EQ(middle, row.middle);
        EXPECT_DOUBLE_EQ(gradientAngle(row.a), row.gradient);
        // The gradient points straight from the facet's outside towards the centre.
        const ContentPoint outer = pointAt(middle, outerRadius);
        const double radians = row.gradient * std::numbers::pi / 180.0;
        // Projects the way to the centre onto the gradient's unit vector. Only a parallel gradient
        // yields the full outerRadius; a perpendicular one gives 0 and an opposite one
        // -outerRadius.
        const double towardsCentre =
            (centre.x - outer.x) * std::cos(radians) + (centre.y - outer.y) * std::sin(radians);
        EXPECT_NEAR(towardsCentre, outerRadius, 1e-9);
    }
}

TEST(VeskGlyph, TheRingStaysInsideTheImageAndTheCandleIsCentred) {
    for (int a = 0; a < 8; ++a) {
        for (const ContentPoint& corner : facetCorners(a)) {
            EXPECT_GT(corner.x, 0.25);
            EXPECT_LT(corner.x, size.width - 0.25);
            EXPECT_GT(corner.y, 0.25);
            EXPECT_LT(corner.y, size.height - 0.25);
        }
    }
    for (const ContentRect& part : {candleBody, candleWick}) {
        EXPECT_NEAR(part.midX(), centre.x, 1e-12);
        EXPECT_NEAR(part.midY(), centre.y, 1e-12);
    }
    // Both share one centre, so the taller wick shows equally above and below.
    EXPECT_LT(candleBody.size.height, candleWick.size.height) << "the wick stands out of the body";
}

TEST(VeskGlyph, DrawsTheFacetsInTableOrderThenTheBodyThenTheWick) {
    RecordingCanvas canvas;
    draw(canvas);
    // Eight facets, body and wick; a fatal check, because the fixed indexes below need all ten.
    ASSERT_EQ(canvas.calls.size(), 10u);
    for (std::size_t i = 0; i < facets.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& call = canvas.calls[i];
        EXPECT_EQ(call.kind, "gradient");
        EXPECT_EQ(call.corners, facetCorners(facets[i].a));
        EXPECT_EQ(call.first, facets[i].start);
        EXPECT_EQ(call.second, facets[i].end);
        EXPECT_EQ(call.angle, gradientAngle(facets[i].a));
    }
    // A literal colour, because the loop compares with the table itself and would accept a
    // reordered one.
    EXPECT_EQ(canvas.calls[0].first, Colour::hex(0x22D3EE)) << "the top facet comes first";
    const auto& body = canvas.calls[8];
    const auto& wick = canvas.calls[9];
    EXPECT_EQ(body.kind, "roundedRect");
    EXPECT_EQ(body.rect, candleBody);
    EXPECT_EQ(body.radius, candleBodyRadius);
    EXPECT_EQ(wick.rect, candleWick);
    EXPECT_EQ(wick.radius, candleWickRadius);
    EXPECT_EQ(body.first, Colour::hex(0x10B981));
    EXPECT_EQ(wick.first, Colour::hex(0x10B981));
}

}  // namespace
}  // namespace Corvanta
