/*
 * Checks how a Placement becomes JSON bytes and back, and how Settings keeps such a record for a
 * display. The table of variations starts from one valid JSON text and changes one member per row,
 * so a rejection can be put down to that change. The encoding tests hand the encoder's output both
 * to the JSON parser and back to the decoder. The store tests call setPlacement and placement on
 * an in-memory store and look into its map and write count directly, and the last test pins the
 * identifier that forms the record's key.
 */
#include "settings/Placement.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "fakes/FakeEnvironment.hpp"
#include "fakes/FakeScreens.hpp"
#include "fakes/MemoryStore.hpp"
#include "settings/Settings.hpp"

namespace Corvanta {
namespace {

using Fakes::makeScreen;

// Copies the characters without a terminating zero, so the decoder sees exactly the text's length.
Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Has no "tucked" member, so it also shows the least a record must hold.
// PlacementDecoding.ReadsAValidRecord repeats these numbers, so the two have to change together.
const char* const validRecord =
    R"({"compactSize":[1100,360],"expandedSize":[1360,665],"origin":[40,210],"mode":"compact"})";

// Parses anew on each call, which lets a table row alter its object without touching another
// row's.
nlohmann::json validObject() {
    return nlohmann::json::parse(validRecord);
}

TEST(OverlayModeText, ConvertsBackOnlyByExactMatch) {
    EXPECT_EQ(rawValue(OverlayMode::compact), "compact");
    EXPECT_EQ(rawValue(OverlayMode::expanded), "expanded");
    EXPECT_EQ(rawValue(Edge::left), "left");
    EXPECT_EQ(rawValue(Edge::right), "right");
    EXPECT_EQ(overlayModeFromRawValue("expanded"), OverlayMode::expanded);
    EXPECT_EQ(edgeFromRawValue("left"), Edge::left);
    // Near misses in case or surrounding blanks must fail, so the conversion may neither fold case
    // nor trim.
    for (const char* text : {"Compact", "compact ", " expanded", "", "EXPANDED"}) {
        EXPECT_EQ(overlayModeFromRawValue(text), std::nullopt) << text;
    }
    for (const char* text : {"Left", "top", "", "right "}) {
        EXPECT_EQ(edgeFromRawValue(text), std::nullopt) << text;
    }
}

TEST(PlacementDecoding, ReadsAValidRecord) {
    const auto placement = decodePlacement(bytesOf(validRecord));
    ASSERT_TRUE(placement);
    EXPECT_EQ(placement->compactSize, (Size{1100, 360}));
    EXPECT_EQ(placement->expandedSize, (Size{1360, 665}));
    EXPECT_EQ(placement->origin, (Point{40, 210}));
    EXPECT_EQ(placement->mode, OverlayMode::compact);
    // A missing "tucked" is an ordinary state and not an error, unlike the other four members.
    EXPECT_EQ(placement->tucked, std::nullopt);
}

// One row of the table: change edits a fresh valid object in place, and accepted tells whether the
// result must still decode.
struct Variation {
    const char* name;
    std::function<void(nlohmann::json&)> change;
    bool accepted;
    // Compared only for accepted rows, so a rejected row can leave it out.
    std::optional<Edge> tucked = std::nullopt;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in
// messages instead of the raw bytes of the struct.
void PrintTo(const Variation& c, std::ostream* out) {
    *out << c.name;
}

class PlacementVariations : public ::testing::TestWithParam<Variation> {};

TEST_P(PlacementVariations, AcceptOrRejectTheWholeRecord) {
    nlohmann::json object = validObject();
    GetParam().change(object);
    const auto placement = decodePlacement(bytesOf(object.dump()));
    // Ends the test on a mismatch and shows the altered JSON. The check on placement below is
    // still needed, because rejected rows get past this line without a value.
    ASSERT_EQ(placement.has_value(), GetParam().accepted) << object.dump();
    if (placement) {
        EXPECT_EQ(placement->tucked, GetParam().tucked);
    }
}

// The rows fix where the decoder is lenient and where it is strict. A null "tucked" counts as
// absent, yet a null "mode" or "origin" is refused. An unknown edge such as "top" rejects the
// whole record instead of just dropping that member, while an unknown member such as "version" is
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, PlacementVariations,
    ::testing::Values(
        Variation{"tuckedNull", [](auto& o) { o["tucked"] = nullptr; }, true},
        Variation{"tuckedRight", [](auto& o) { o["tucked"] = "right"; }, true, Edge::right},
        Variation{"tuckedLeft", [](auto& o) { o["tucked"] = "left"; }, true, Edge::left},
        Variation{"tuckedTop", [](auto& o) { o["tucked"] = "top"; }, false},
        Variation{"tuckedNumber", [](auto& o) { o["tucked"] = 1; }, false},
        Variation{"extraMember", [](auto& o) { o["version"] = 2; }, true},
        Variation{"expandedMode", [](auto& o) { o["mode"] = "expanded"; }, true},
        Variation{"capitalMode", [](auto& o) { o["mode"] = "Expanded"; }, false},
        Variation{"modeMissing", [](auto& o) { o.erase("mode"); }, false},
        Variation{"modeNull", [](auto& o) { o["mode"] = nullptr; }, false},
        Variation{"originMissing", [](auto& o) { o.erase("origin"); }, false},
        Variation{"originNull", [](auto& o) { o["origin"] = nullptr; }, false},
        Variation{"compactMissing", [](auto& o) { o.erase("compactSize"); }, false},
        Variation{"expandedMissing", [](auto& o) { o.erase("expandedSize"); }, false},
        Variation{"oneNumber", [](auto& o) { o["compactSize"] = {1100}; }, false},
        Variation{"threeNumbers",
                  [](auto& o) {
                      // A third element does no harm, while the single element in the row before
                      // is refused: a pair needs at least two elements, not exactly two.
                      o["compactSize"] = {1100, 360, 7};
                  },
                  true},
        Variation{"sizeAsText",
                  [](auto& o) {
                      // Text that looks like a number is not converted, and one bad element is
                      // enough to refuse the record.
                      o["compactSize"] = {"1100", 360};
                  },
                  false},
        Variation{"sizeAsBoolean",
                  [](auto& o) {
                      // The boolean must not pass as the number 1, even next to a valid 0.
                      o["origin"] = {true, 0};
                  },
                  false},
        Variation{"sizeAsObject",
                  [](auto& o) {
                      // nlohmann::json turns a braced list of pairs that each begin with a string
                      // into an object, so this is {"h":2,"w":1} and not an array of arrays.
                      o["expandedSize"] = {{"w", 1}, {"h", 2}};
                  },
                  false},
        Variation{"fractions",
                  [](auto& o) {
                      // Coordinates may be negative and fractional; 1e3 is the double 1000.0 and
                      // is written to the text as such.
                      o["origin"] = {-40.5, 1e3};
                  },
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlacementDecoding, RejectsWhatIsNotAJsonObject) {
    // Besides malformed text and JSON of other types, two rows are almost complete records: in
    // one, 1e400 exceeds the largest double, about 1.8e308, and the other lacks its closing brace.
    // An exception escaping from the parser would fail the test as well.
    for (const char* text :
         {"", "not json", "[1,2]", "null", "\"compact\"",
          R"({"compactSize":[1e400,1],"expandedSize":[1,1],"origin":[0,0],"mode":"compact"})",
          R"({"compactSize":[1,1],"expandedSize":[1,1],"origin":[0,0],"mode":"compact")"}) {
        EXPECT_EQ(decodePlacement(bytesOf(text)), std::nullopt) << text;
    }
}

TEST(PlacementEncoding, WritesFourMembersAndTuckedOnlyWithAValue) {
    // 210.5 has an exact binary form, so the equality checks below need no tolerance.
    Placement placement{{1100, 360}, {1360, 665}, {40, 210.5}, OverlayMode::expanded, std::nullopt};
    const auto data = encodePlacement(placement);
    ASSERT_TRUE(data);
    const auto object = nlohmann::json::parse(data->begin(), data->end());
    EXPECT_EQ(object.size(), 4u);
    // The member is left out rather than written as null, although the decoder would accept
    // either.
    EXPECT_FALSE(object.contains("tucked"));
    EXPECT_EQ(object["mode"], "expanded");
    EXPECT_EQ(object["origin"][1].get<double>(), 210.5);
    EXPECT_EQ(decodePlacement(*data), placement);

    placement.tucked = Edge::left;
    const auto tucked = encodePlacement(placement);
    ASSERT_TRUE(tucked);
    EXPECT_EQ(nlohmann::json::parse(tucked->begin(), tucked->end())["tucked"], "left");
    EXPECT_EQ(decodePlacement(*tucked), placement);
}

TEST(PlacementEncoding, NumbersJsonCannotCarryAreNotWritten) {
    // JSON has no notation for these values, and nlohmann::json would write null in their place,
    // so the encoder has to refuse them beforehand.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double value : bad) {
        // The bound must match the number of pointers in the array below. Three bad values in six
        // fields make 18 cases.
        for (int field = 0; field < 6; ++field) {
            // Built anew each round, so the bad value sits in one field only and the other five
            // stay valid.
            Placement placement{{1, 2}, {3, 4}, {5, 6}, OverlayMode::compact, std::nullopt};
            double* numbers[] = {&placement.compactSize.width,  &placement.compactSize.height,
                                 &placement.expandedSize.width, &placement.expandedSize.height,
                                 &placement.origin.x,           &placement.origin.y};
            *numbers[field] = value;
            EXPECT_EQ(encodePlacement(placement), std::nullopt) << "field " << field;
        }
    }
}

// The store and environment are declared before settings because it is built on them, and members
// are constructed in order of declaration.
struct PlacementStoreFixture : ::testing::Test {
    Fakes::MemoryStore store;
    Fakes::FakeEnvironment environment;
    Settings settings{store, environment};
    // The two identifiers differ only in their last character, so a key that was cut short would
    // mix up the displays.
    Screen displayA =
        makeScreen(makeRect(0, 0, 1440, 900), "7A1C1B2E-0000-4000-8000-00000000000A", "A");
    Screen displayB =
        makeScreen(makeRect(1440, 0, 2560, 1440), "7A1C1B2E-0000-4000-8000-00000000000B", "B");
    // The two records differ in each number and in the mode, so a mix of both could not equal
    // either.
    Placement first{{1100, 360}, {1360, 665}, {40, 210}, OverlayMode::compact, std::nullopt};
    Placement second{{900, 300}, {1500, 900}, {70, 515}, OverlayMode::expanded, std::nullopt};
};

TEST_F(PlacementStoreFixture, ADisplayWithoutRecordHasNone) {
    EXPECT_EQ(settings.placement(displayA), std::nullopt);
}

TEST_F(PlacementStoreFixture, RecordsLiveUnderThePrefixedIdentifierAsData) {
    settings.setPlacement(first, displayA);
    // Uses find because operator[] would insert the missing key.
    const auto stored = store.values.find("placement.7A1C1B2E-0000-4000-8000-00000000000A");
    ASSERT_NE(stored, store.values.end());
    EXPECT_TRUE(std::holds_alternative<Bytes>(stored->second));
    EXPECT_EQ(settings.placement(displayA), first);
}

TEST_F(PlacementStoreFixture, EachDisplayKeepsItsOwnRecordAndTheLastWriteWins) {
    settings.setPlacement(first, displayB);
    settings.setPlacement(first, displayA);
    // Display B was written before both writes to A, so the checks below would notice if one of
    // those had reached B's record.
    settings.setPlacement(second, displayA);
    EXPECT_EQ(settings.placement(displayA), second);
    EXPECT_EQ(settings.placement(displayB), first);
}

TEST_F(PlacementStoreFixture, AnUnencodableRecordLeavesTheOldOne) {
    settings.setPlacement(first, displayA);
    Placement broken = second;
    broken.expandedSize.width = std::numeric_limits<double>::quiet_NaN();
    settings.setPlacement(broken, displayA);
    EXPECT_EQ(settings.placement(displayA), first);
    // The count stays at the one write of the first record: a failed encoding stops before the
    // store, so the old record is neither replaced nor removed.
    EXPECT_EQ(store.writes, 1);
}

TEST_F(PlacementStoreFixture, AValueThatIsNotDataReadsAsNoRecord) {
    // The same characters would decode if they were held as Bytes, so it is the kind of the stored
    // value that makes the read fail.
    store.values["placement.7A1C1B2E-0000-4000-8000-00000000000A"] = std::string(validRecord);
    EXPECT_EQ(settings.placement(displayA), std::nullopt);
}

TEST_F(PlacementStoreFixture, DisplaysWithoutIdentityButTheSameNameShareOneRecord) {
    // The two screens differ only in their frames. Without an identity the name becomes the key,
    // and position plays no part in it, so each write below is visible through the other screen.
    const Screen left = makeScreen(makeRect(0, 0, 1920, 1080), std::nullopt, "DELL U2419H");
    const Screen right = makeScreen(makeRect(1920, 0, 1920, 1080), std::nullopt, "DELL U2419H");
    settings.setPlacement(first, left);
    EXPECT_EQ(settings.placement(right), first);
    settings.setPlacement(second, right);
    EXPECT_EQ(settings.placement(left), second);
    EXPECT_TRUE(store.values.contains("placement.DELL U2419H"));
}

TEST(StableIdentifier, PrefersTheHardwareIdentityOverTheName) {
    EXPECT_EQ(stableID(makeScreen({}, "UUID-TEXT", "Name")), "UUID-TEXT");
    EXPECT_EQ(stableID(makeScreen({}, std::nullopt, "Name")), "Name");
    EXPECT_EQ(stableID(makeScreen({}, "", "Name")), "Name");
}

}  // namespace
}  // namespace Corvanta
