/*
 * Checks the two-way traffic between the overlay controller and its web page. Messages posted by
 * the page are either handled by the controller itself or passed to onNativeMessage, and calls to
 * the page go out as script text. Editing keys take both directions: a script asks the page first,
 * and its answer decides whether the native editing action still runs. The web view, window and
 * editing target are fakes that record what reaches them.
 */
#include <gtest/gtest.h>

#include "fakes/OverlayFixture.hpp"

namespace Corvanta {
namespace {

using nlohmann::json;

struct BridgeFixture : ::testing::Test {
    Fakes::OverlayWorld world;
    std::shared_ptr<OverlayController> overlay = world.makeOverlay();
    std::vector<json> forwarded;

    BridgeFixture() {
        // The callback stores into this fixture, which owns the overlay, so the captured pointer
        // stays valid for the overlay's life.
        overlay->onNativeMessage = [this](const json& message) { forwarded.push_back(message); };
        // Messages are forwarded only once a page of the server's origin has committed, so without
        // this the forwarding tests would see nothing.
        world.webView.commit("http://127.0.0.1:8080/overlay?mode=expanded");
        // Drops whatever scripts the setup ran, so that tests can compare against the full list.
        world.webView.evaluations.clear();
    }
};

// Configuration and first load happen while the controller is built; the test itself triggers
// neither.
TEST_F(BridgeFixture, TheViewIsSetUpForThePage) {
    EXPECT_EQ(world.webView.configureCount, 1);
    EXPECT_EQ(world.webView.configuration.messageHandlerName, "cv");
    EXPECT_EQ(world.webView.configuration.userScript,
              "window.cvMacCaps = ['videoSound', 'alarmSounds'];");
    EXPECT_FALSE(world.webView.configuration.ephemeralDataStore);
    EXPECT_EQ(world.webView.loads,
              (std::vector<std::string>{"http://127.0.0.1:8080/overlay?mode=expanded"}));
    EXPECT_EQ(world.webView.loadTimeout, 60.0);
}

TEST(BridgeSetup, DevelopmentModeKeepsNothingAndTheRestoredModeIsLoaded) {
    Fakes::OverlayWorld world;
    world.environment.variables["CV_DEV"] = "";
    // Settings and environment must be in place before makeOverlay, because building the
    // controller already picks the data store and loads the page in the restored mode.
    world.settings.setPlacement(
        {{420, 300}, {1360, 665}, {0, 0}, OverlayMode::compact, std::nullopt},
        world.screens.displays[0]);
    auto overlay = world.makeOverlay();
    EXPECT_TRUE(world.webView.configuration.ephemeralDataStore);
    EXPECT_EQ(world.webView.loads.back(), "http://127.0.0.1:8080/overlay?mode=compact");
}

// One message body with its two possible effects: being forwarded and making the controller run
// scripts in the page.
struct EnvelopeCase {
    const char* name;
    json body;
    bool forwarded;
    std::vector<std::string> evaluations;
};

TEST_F(BridgeFixture, EnvelopeRulesDecideWhatIsForwarded) {
    const std::string setMode = "window.cvNative && window.cvNative.setMode('expanded')";
    // Anything but a JSON object is ignored. An object is forwarded unless its type is exactly
    // "panels" or "hide", which the controller keeps to itself. A missing or numeric type does not
    // stop it, and "Hide" is no match since case counts. "ready" does both: it is forwarded and
    // answered with the current mode.
    const EnvelopeCase cases[] = {
        {"text", json("price"), false, {}},
        {"number", json(42), false, {}},
        {"list", json::array({1, 2}), false, {}},
        {"null", json(nullptr), false, {}},
        {"price", json{{"type", "price"}, {"symbol", "BTC-USDT"}, {"price", 1.5}}, true, {}},
        {"emptyMap", json::object(), true, {}},
        {"numericType", json{{"type", 7}}, true, {}},
        {"capitalHide", json{{"type", "Hide"}}, true, {}},
        {"ready", json{{"type", "ready"}}, true, {setMode}},
        {"panelsWithoutRects", json{{"type", "panels"}}, false, {}},
        {"hide", json{{"type", "hide"}}, false, {}},
    };
    for (const EnvelopeCase& c : cases) {
        // Both records are emptied for each case, so a late effect of one cannot count for the
        // next.
        forwarded.clear();
        world.webView.evaluations.clear();
        world.webView.post(c.body);
        EXPECT_EQ(forwarded.size(), c.forwarded ? 1u : 0u) << c.name;
        if (c.forwarded && !forwarded.empty()) {
            EXPECT_EQ(forwarded[0], c.body) << c.name;
        }
        EXPECT_EQ(world.webView.evaluations, c.evaluations) << c.name;
    }
}

TEST_F(BridgeFixture, PanelsWithoutRectsClearThePanelsAndHideHides) {
    overlay->setGlass(json::array({json{{"x", 0}, {"y", 0}, {"w", 50}, {"h", 50}}}));
    ASSERT_EQ(overlay->glassPanels().size(), 1u);
    // A value that is no list is read as an empty one, so it removes the existing panel instead of
    // leaving it in place.
    world.webView.post(json{{"type", "panels"}, {"rects", "not a list"}});
    EXPECT_TRUE(overlay->glassPanels().empty());

    // Shown first, so that the later hiding is a real change of state.
    overlay->show();
    world.webView.post(json{{"type", "Hide"}});
    EXPECT_FALSE(isHiding(overlay->visibility()));
    world.webView.post(json{{"type", "hide"}});
    EXPECT_TRUE(isHiding(overlay->visibility()));
}

TEST_F(BridgeFixture, PanelsAreReadWhereTheyAreHoweverDeepTheMessage) {
    // Deeper than any stack could copy recursively; built in place, since building it by value
    // would copy it too.
    json body{{"type", "panels"}, {"rects", json::array()}};
    json& rects = body["rects"];
    rects.push_back(json{{"x", 10}, {"y", 20}, {"w", 300}, {"h", 100}});
    rects.push_back(json::object());
    json* level = &rects.back();
    for (int depth = 0; depth < 200000; ++depth) {
        // The pointer steps down into the object just added, so building 200000 levels needs no
        // recursion.
        level = &((*level)["next"] = json::object());
    }
    world.webView.post(body);
    // The deep entry has no coordinates and is dropped, which leaves the first one.
    ASSERT_EQ(overlay->glassPanels().size(), 1u);
    EXPECT_EQ(overlay->glassPanels()[0].rect, makeContentRect(10, 20, 300, 100));
    EXPECT_TRUE(forwarded.empty());
}

TEST(PageCalls, HaveTheirExactTexts) {
    // These strings are a contract with the page's script. The guards yield a falsy value when the
    // page has not defined cvNative, and "=== true" turns every answer but a real true into false.
    EXPECT_EQ(OverlayController::setModeCall(OverlayMode::compact),
              "window.cvNative && window.cvNative.setMode('compact')");
    EXPECT_EQ(OverlayController::undoCall(UndoDirection::undo),
              "(window.cvNative && window.cvNative.undo) ? window.cvNative.undo(false) === true : "
              "false");
    EXPECT_EQ(OverlayController::undoCall(UndoDirection::redo),
              "(window.cvNative && window.cvNative.undo) ? window.cvNative.undo(true) === true : "
              "false");
    EXPECT_EQ(OverlayController::clipCall("paste"),
              "(window.cvNative && window.cvNative.clip) ? window.cvNative.clip('paste') === true "
              ": false");
}

struct FallbackCase {
    const char* name;
    EvaluationResult result;
    bool fallsBack;
};

TEST_F(BridgeFixture, EditingKeysFallBackUnlessThePageAnswersExactlyTrue) {
    // Each result holds whether the evaluation failed and the value it gave. Only a JSON true
    // keeps the native action from running; the text "true" and the number 1 do not, nor does a
    // failure.
    const FallbackCase cases[] = {
        {"true", {false, json(true)}, false},      {"false", {false, json(false)}, true},
        {"textTrue", {false, json("true")}, true}, {"one", {false, json(1)}, true},
        {"noValue", {false, std::nullopt}, true},  {"error", {true, std::nullopt}, true},
    };
    for (const FallbackCase& c : cases) {
        struct Key {
            const char* key;
            std::uint32_t modifiers;
            EditingAction expected;
        };
        const Key keys[] = {{"z", modifierControl, EditingAction::undo},
                            {"z", modifierControl | modifierShift, EditingAction::redo},
                            {"c", modifierControl, EditingAction::copy},
                            {"v", modifierControl, EditingAction::paste}};
        for (const auto& [key, modifiers, expected] : keys) {
            world.editing.performed.clear();
            // The key is claimed at once, although whether the page handles it is known only when
            // the answer arrives.
            ASSERT_TRUE(world.window.keyHandler(KeyEvent{key, modifiers}));
            EXPECT_TRUE(world.editing.performed.empty())
                << "nothing happens before the page answers";
            world.webView.answer(c.result);
            std::vector<EditingAction> want;
            if (c.fallsBack) {
                want.push_back(expected);
            }
            EXPECT_EQ(world.editing.performed, want) << c.name << " " << key << " " << modifiers;
        }
    }
    // Paste is the last key of the last case, so its script is the most recent one.
    EXPECT_EQ(world.webView.evaluations.back(),
              "(window.cvNative && window.cvNative.clip) ? window.cvNative.clip('paste') === true "
              ": false");
}

}  // namespace
}  // namespace Corvanta
