/*
 * Launches an AppDelegate on fakes and checks what it does to the desktop, and in which order. The
 * fakes append their calls to one shared journal, so comparing the whole journal checks the steps,
 * their order and the absence of extra calls at once. Later tests change the stored settings,
 * press hot keys through the fake and move the fake scheduler forward to let deferred work run.
 * Several tests drop the delegate while its overlay or hot key lives on, to prove that callbacks
 * do not own it. The edit menu is tested apart, as plain data and by key lookup.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/AppDelegate.hpp"
#include "fakes/DelegateWorld.hpp"
#include "fakes/OverlayFixture.hpp"
#include "hotkey/HotKey.hpp"
#include "settings/KeyCodes.hpp"

namespace Corvanta {
namespace {

using namespace Fakes;

// The store and environment are references into world, so a test that changes them before
// makeDelegate() changes what the launch reads.
struct LaunchFixture : ::testing::Test, DelegateFakes {
    OverlayWorld world;
    MemoryStore& store = world.store;
    FakeEnvironment& environment = world.environment;

    // Can be called again within one test. It builds new settings over the same store and gives
    // the world a new window, while the journal, log and store keep their contents. Loops
    // therefore clear the journal themselves, and the delegate of one round goes out of scope
    // before the next round replaces its settings.
    std::shared_ptr<AppDelegate> makeDelegate() {
        settings = std::make_unique<Settings>(store, environment);
        statusItem.journal = &journal;
        hotKeys.journal = &journal;
        world.window = FakePanelWindow(&journal);
        return std::make_shared<AppDelegate>(
            services(*settings, world.scheduler, world.workspace, [this] {
                // Written by the factory itself, so the journal shows when the delegate asks for
                // its overlay relative to the other launch steps.
                journal.push_back("createOverlay");
                return world.makeOverlay();
            }));
    }

    // Null until makeDelegate() runs. Declared after world, so it is destroyed before the store
    // and environment it was built on.
    std::unique_ptr<Settings> settings;
};

TEST_F(LaunchFixture, ConstructionRegistersAndShowsNothing) {
    auto delegate = makeDelegate();
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(delegate->prices().empty());
    EXPECT_EQ(delegate->activityToken(), nullptr);
}

// The second launch call must add nothing: a repeated step would show up as an extra journal
// entry. In "register 20/12" the first number is the physical key and the second the modifier
// flags, here Alt with Super.
TEST_F(LaunchFixture, RunsTheStepsInOrderAndOnlyOnce) {
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    delegate->applicationDidFinishLaunching();
    // The overlay comes to the front last, once everything else is in place, and it is not made
    // key: the user's active window keeps the keyboard until the page is ready.
    EXPECT_EQ(journal, (CallJournal{"beginActivity", "setMainMenu", "createOverlay",
                                    "createStatusItem", "setMenu", "installHandler",
                                    "register 20/12", "requestAuthorization", "orderFront"}));
    ASSERT_NE(delegate->overlay(), nullptr);
    EXPECT_TRUE(isAwaitingFirstPanels(delegate->overlay()->visibility()));
    // Launching with an empty store uses default values without saving them.
    EXPECT_EQ(store.writes, 0);
}

TEST_F(LaunchFixture, PageMessagesReachTheDelegateOnlyWhileItLives) {
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    world.webView.commit("http://127.0.0.1:8080/overlay?mode=expanded");
    world.webView.post({{"type", "price"}, {"symbol", "BTC-USDT"}, {"price", 67123.5}});
    EXPECT_EQ(delegate->prices().at("BTC-USDT"), 67123.5);
    // Keeps the overlay, and with it the page callback, alive after the delegate is released.
    // Without this the last message would have no overlay to arrive at.
    auto overlay = delegate->overlay();
    std::weak_ptr<AppDelegate> gone = delegate;
    delegate.reset();
    EXPECT_TRUE(gone.expired()) << "the overlay's callback does not keep the delegate alive";
    // Nothing is checked after this post: the test passes by getting through the callback with no
    // delegate behind it.
    world.webView.post({{"type", "price"}, {"symbol", "ETH-USDT"}, {"price", 3400.0}});
}

TEST_F(LaunchFixture, HoldsTheActivityForTheWholeRun) {
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(application.activityReason, "Live koersen en alarmen");
    // The fake application keeps only a weak pointer, so an unexpired token means somebody owns
    // it. The next check shows that the delegate holds that same token.
    EXPECT_FALSE(application.issuedToken.expired());
    EXPECT_EQ(delegate->activityToken(), application.issuedToken.lock());
}

TEST_F(LaunchFixture, DevelopmentModeAsksForNoAuthorization) {
    // Being set is what counts, not the value: empty and "0" both switch development mode on.
    for (const char* value : {"", "0"}) {
        journal.clear();
        environment.variables["CV_DEV"] = value;
        auto delegate = makeDelegate();
        delegate->applicationDidFinishLaunching();
        EXPECT_EQ(journal,
                  (CallJournal{"beginActivity", "setMainMenu", "createOverlay", "createStatusItem",
                               "setMenu", "installHandler", "register 20/12", "orderFront"}))
            << "CV_DEV=" << value;
    }
}

constexpr const char* refusedLine = "Lumaro: sneltoets kon niet worden geregistreerd";

TEST_F(LaunchFixture, ARefusedHotKeyIsLoggedOnceAndTheLaunchGoesOn) {
    // The same pair the journal writes as 20/12. The launch still tries it, gets the refusal, logs
    // it and carries on with the authorization and the overlay.
    hotKeys.takenElsewhere = {{20, modifierAlt | modifierSuper}};
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(journal, (CallJournal{"beginActivity", "setMainMenu", "createOverlay",
                                    "createStatusItem", "setMenu", "installHandler",
                                    "register 20/12", std::string("log: ") + refusedLine,
                                    "requestAuthorization", "orderFront"}));
    EXPECT_EQ(statusItem.creations, 1);
    ASSERT_NE(delegate->overlay(), nullptr);
    EXPECT_EQ(store.writes, 0) << "a refusal leaves the stored combination alone";
}

TEST_F(LaunchFixture, AStoredCombinationWithoutAModifierIsRefusedLikeATakenOne) {
    // 1 is not zero and yet holds no usable modifier, so a check for zero alone would let it
    // through to the desktop.
    for (const std::int64_t modifiers : {0, 1}) {
        SCOPED_TRACE(modifiers);
        journal.clear();
        // The log is shared by both rounds. Without clearing it, the second round would find two
        // lines where one is expected.
        log.lines.clear();
        store.values["hotKeyModifiers"] = modifiers;
        auto delegate = makeDelegate();
        delegate->applicationDidFinishLaunching();
        EXPECT_EQ(log.lines, std::vector<std::string>{refusedLine});
        EXPECT_EQ(hotKeys.held, std::nullopt);
        EXPECT_EQ(
            std::count_if(journal.begin(), journal.end(),
                          [](const std::string& call) { return call.starts_with("register"); }),
            0)
            << "the desktop is never asked for a plain key";
        // The menu title still names the key although its registration was refused.
        EXPECT_EQ(statusItem.menus.back().entries[0].title, "Toon / verberg overlay (T)");
        EXPECT_EQ(store.values["hotKeyModifiers"], StoredValue(modifiers));
    }
}

// Registers again and again on one launched delegate. A refusal is reported per attempt, even when
// the same combination was refused just before, and it also leaves the combination held earlier
// released.
TEST_F(LaunchFixture, EachRegistrationAttemptLogsItsOwnRefusal) {
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    // Attempts after launch, as the preferences window makes them: the stored combination, and
    // whether the desktop takes it.
    struct Attempt {
        std::uint32_t code;
        std::uint32_t modifiers;
        bool taken;
        std::size_t linesAfter;
    };
    // The last column is a running total, not the lines of that row: two refusals give 1 and 2,
    // the accepted third attempt keeps 2, and the fourth refusal makes 3.
    const Attempt attempts[] = {
        {40, 0x1100, true, 1},
        {40, 0x1100, true, 2},
        {17, 0x0900, false, 2},
        {17, 0x1B00, true, 3},
    };
    for (const Attempt& a : attempts) {
        settings->setHotKeyCode(a.code);
        settings->setHotKeyModifiers(a.modifiers);
        // Drops the previous row's refusal, so that only this row decides whether the desktop
        // takes the combination.
        hotKeys.takenElsewhere.clear();
        // The desktop sees the physical key and the modifier keys, not the stored numbers.
        const std::uint32_t key = *evdevCode(a.code);
        const std::uint32_t flags = HotKey::modifierFlags(a.modifiers);
        if (a.taken) {
            hotKeys.takenElsewhere.insert({key, flags});
        }
        // Takes no arguments, so the new combination has to be in the settings before this call.
        delegate->registerHotKey();
        EXPECT_EQ(hotKeys.calls.back(),
                  "register " + std::to_string(key) + "/" + std::to_string(flags));
        // This vector constructor takes a count and a value: linesAfter copies of the same line.
        EXPECT_EQ(log.lines, std::vector<std::string>(a.linesAfter, refusedLine))
            << a.code << "/" << a.modifiers;
        EXPECT_EQ(hotKeys.held.has_value(), !a.taken);
    }
}

// A press only queues the toggle, and moving the scheduler runs it. That is why the overlay is
// checked both before and after settle().
TEST_F(LaunchFixture, TheHotKeyTogglesTheOverlayAfterThePress) {
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    const auto settle = [this] { world.scheduler.advance(0.36 + WindowAnimator::tickInterval); };
    settle();  // the launch's wait for the page
    ASSERT_FALSE(delegate->overlay()->isOpen());
    hotKeys.press(20, modifierAlt | modifierSuper);
    EXPECT_FALSE(delegate->overlay()->isOpen()) << "the press is handled before the overlay moves";
    settle();
    EXPECT_TRUE(delegate->overlay()->isOpen());
    hotKeys.press(20, modifierAlt | modifierSuper);
    settle();
    EXPECT_FALSE(delegate->overlay()->isOpen());

    // A new stored combination takes over from the old one.
    settings->setHotKeyCode(40);
    settings->setHotKeyModifiers(0x1100);
    delegate->registerHotKey();
    // The old combination must now do nothing. The overlay was closed and has to stay closed,
    // since a registration left behind would open it.
    hotKeys.press(20, modifierAlt | modifierSuper);
    settle();
    EXPECT_FALSE(delegate->overlay()->isOpen());
    // Stored code 40 with 0x1100 arrives from the desktop as physical key 37 with Control and
    // Super.
    hotKeys.press(37, modifierControl | modifierSuper);
    settle();
    EXPECT_TRUE(delegate->overlay()->isOpen());
}

TEST_F(LaunchFixture, TheHotKeyDoesNothingOnceTheDelegateIsGone) {
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    world.scheduler.advance(1);
    // Held by the test so that its state can still be read after the delegate is gone.
    auto overlay = delegate->overlay();
    ASSERT_FALSE(overlay->isOpen());
    // A press whose action is still waiting for its turn of the loop when the delegate goes.
    hotKeys.press(20, modifierAlt | modifierSuper);
    std::weak_ptr<AppDelegate> gone = delegate;
    delegate.reset();
    EXPECT_TRUE(gone.expired()) << "the hot key's action does not keep the delegate alive";
    // Cleared after the release, so only calls caused by the leftover action or by the second
    // press would be seen.
    journal.clear();
    hotKeys.press(20, modifierAlt | modifierSuper);
    world.scheduler.advance(1);
    EXPECT_FALSE(overlay->isOpen());
    EXPECT_TRUE(journal.empty());
}

TEST(EditMenu, HoldsTheSixEditingCommandsInOrder) {
    const Menu menu = AppDelegate::editMenu();
    EXPECT_EQ(menu.title, "Wijzig");
    // Six commands and one separator, which sits at index 2 between redo and cut.
    ASSERT_EQ(menu.entries.size(), 7u);
    struct Row {
        const char* title;
        std::optional<EditingAction> action;
        const char* key;
        // Modifiers needed on top of Control, which the entry leaves implied: redo is "z" with
        // extra Shift, so Ctrl+Shift+Z.
        std::uint32_t extra;
    };
    const Row rows[] = {
        {"Herstel", EditingAction::undo, "z", 0},
        {"Opnieuw", EditingAction::redo, "z", modifierShift},
        {"", std::nullopt, "", 0},
        {"Knip", EditingAction::cut, "x", 0},
        {"Kopieer", EditingAction::copy, "c", 0},
        {"Plak", EditingAction::paste, "v", 0},
        {"Selecteer alles", EditingAction::selectAll, "a", 0},
    };
    for (std::size_t i = 0; i < menu.entries.size(); ++i) {
        const MenuEntry& entry = menu.entries[i];
        EXPECT_EQ(entry.title, rows[i].title) << i;
        EXPECT_EQ(entry.editingAction, rows[i].action) << i;
        // These entries carry an editing action instead of a callback.
        EXPECT_FALSE(entry.action) << i;
        EXPECT_EQ(entry.keyEquivalent, rows[i].key) << i;
        EXPECT_EQ(entry.extraModifiers, rows[i].extra) << i;
        EXPECT_EQ(entry.isSeparator, i == 2) << i;
    }
}

TEST(EditMenu, KeyPressesReachTheirEditingAction) {
    const Menu menu = AppDelegate::editMenu();
    constexpr std::uint32_t ctrl = modifierControl;
    struct Case {
        const char* key;
        std::uint32_t modifiers;
        std::optional<EditingAction> expected;
    };
    // Modifiers must match exactly, apart from Num Lock: Ctrl+V with Num Lock still pastes, but
    // with Shift it finds nothing. Caps Lock is not forgiven. Shift may deliver the letter as "Z",
    // so the letter's case must not matter.
    const Case cases[] = {
        {"z", ctrl, EditingAction::undo},
        {"z", ctrl | modifierShift, EditingAction::redo},
        {"Z", ctrl | modifierShift, EditingAction::redo},
        {"x", ctrl, EditingAction::cut},
        {"c", ctrl, EditingAction::copy},
        {"v", ctrl, EditingAction::paste},
        {"a", ctrl, EditingAction::selectAll},
        {"v", ctrl | modifierNumLock, EditingAction::paste},
        {"v", ctrl | modifierShift, std::nullopt},
        {"z", 0, std::nullopt},
        {"z", modifierSuper, std::nullopt},
        {"z", ctrl | modifierAlt, std::nullopt},
        {"z", ctrl | modifierSuper, std::nullopt},
        {"z", ctrl | modifierHyper, std::nullopt},
        {"z", ctrl | modifierMeta, std::nullopt},
        {"z", ctrl | modifierCapsLock, std::nullopt},
        {"q", ctrl, std::nullopt},
        {"", ctrl, std::nullopt},
    };
    for (const Case& c : cases) {
        const MenuEntry* entry = menu.entryFor(KeyEvent{c.key, c.modifiers});
        // No matching entry gives a null pointer, which is compared here as an absent action.
        EXPECT_EQ(entry ? entry->editingAction : std::nullopt, c.expected)
            << "key '" << c.key << "' modifiers " << c.modifiers;
    }
}

}  // namespace
}  // namespace Corvanta
