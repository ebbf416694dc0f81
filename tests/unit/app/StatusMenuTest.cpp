/*
 * Drives the status item's menu the way a user would and checks what each choice does to the
 * overlay, the settings, the browser, the login item and the preferences. The fixture launches a
 * delegate on fakes before each test; a choice is made by its exact title, runs the entry's
 * action, and the effect is read back from the fakes. Rebuilding adds a menu to the status item's
 * list, so tests count menus to see whether a rebuild happened and read the last one for titles
 * and checkmarks. Several tests drop the delegate first and then fire callbacks that outlive it.
 */
#include <gtest/gtest.h>

#include "app/AppDelegate.hpp"
#include "fakes/DelegateWorld.hpp"
#include "fakes/OverlayFixture.hpp"

namespace Corvanta {
namespace {

using namespace Fakes;

constexpr double tick = WindowAnimator::tickInterval;

// A launched delegate over a real overlay controller on fakes, with the panel item it made.
struct MenuFixture : ::testing::Test, DelegateFakes {
    // Declared before the delegate, so it is destroyed after it. The fakes in the base class
    // outlive both members, which keeps the services in place while the delegate is torn down.
    OverlayWorld world;
    std::shared_ptr<AppDelegate> delegate;

    // The overlay comes from a callback that captures this, so the fixture must stay where it is
    // for as long as the delegate may ask for one.
    void launch() {
        delegate =
            std::make_shared<AppDelegate>(services(world.settings, world.scheduler, world.workspace,
                                                   [this] { return world.makeOverlay(); }));
        // Launching is what gives the status item its first menu. Without it menu() would call
        // back() on an empty list.
        delegate->applicationDidFinishLaunching();
    }
    void SetUp() override { launch(); }

    // The newest menu, valid only after launch. Call it again after a choice rather than keeping
    // the reference, because a rebuild adds to the list it points into.
    const Menu& menu() const { return statusItem.menus.back(); }
    // The additional tick carries the clock past 0.36 s instead of stopping right on it.
    void settle() { world.scheduler.advance(0.36 + tick); }
    // A failed ASSERT leaves only this helper, not the test that called it, so the title is
    // printed to show which choice was missing. Changing a menu text means changing it in the
    // tests that choose it.
    void choose(const std::string& title) { ASSERT_TRUE(statusItem.choose(title)) << title; }
};

TEST_F(MenuFixture, TheItemStartsWithTheEllipsisAndItsToolTip) {
    EXPECT_EQ(statusItem.creations, 1);
    EXPECT_EQ(statusItem.titles, std::vector<std::string>{" \u2026"});
    EXPECT_EQ(statusItem.toolTip, "Klik: openen of verbergen \u00B7 rechtsklik: menu");
}

// Other tests reach entries by position, and separators count: the modes are 1 and 2, auto-hide is
// 3 and the login item is 11. Inserting a row here shifts those indices.
TEST_F(MenuFixture, HoldsTheFourteenEntriesInOrder) {
    struct Row {
        const char* title;
        const char* key;
        MenuState state;
    };
    // Expanded is the mode a fresh store starts in; auto-hide is on and no login item exists.
    const Row rows[] = {
        {"Toon / verberg overlay (\u2325\u2318T)", "", MenuState::none},
        {"Compact", "", MenuState::off},
        {"Uitgevouwen (chart)", "", MenuState::on},
        {"Sluit bij klik ernaast of wisselen van scherm/app", "", MenuState::on},
        {nullptr, "", MenuState::none},
        {"Dashboard openen in browser", "", MenuState::none},
        {"Chart openen in browser", "", MenuState::none},
        {"Instellingen openen", "", MenuState::none},
        {"Herladen", "r", MenuState::none},
        {nullptr, "", MenuState::none},
        {"Voorkeuren\u2026", ",", MenuState::none},
        {"Start bij inloggen", "", MenuState::off},
        {nullptr, "", MenuState::none},
        {"Stop Lumaro", "q", MenuState::none},
    };
    // Must stop the test on a mismatch, since the loop indexes the menu with positions taken from
    // the table.
    ASSERT_EQ(menu().entries.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const MenuEntry& entry = menu().entries[i];
        // A null title in the table stands for a separator. Its title and action are left
        // unchecked, but it must still have no key, no modifiers and no checkmark.
        EXPECT_EQ(entry.isSeparator, rows[i].title == nullptr) << i;
        if (rows[i].title != nullptr) {
            EXPECT_EQ(entry.title, rows[i].title) << i;
            EXPECT_TRUE(entry.action) << i;
        }
        EXPECT_EQ(entry.keyEquivalent, rows[i].key) << i;
        EXPECT_EQ(entry.extraModifiers, 0u) << i;
        EXPECT_EQ(entry.state, rows[i].state) << i;
    }
}

TEST_F(MenuFixture, TheFirstEntryDescribesTheStoredHotKey) {
    struct Case {
        std::uint32_t code;
        std::uint32_t modifiers;
        const char* title;
    };
    // Modifier marks come in a fixed order before the key name: 0x0900 gives two marks, and the
    // further bits 0x1200 in 0x1B00 add the other two. A code without a key name, 122 here, is
    // shown as a number sign and the code, and modifier value 1 adds no mark.
    const Case cases[] = {
        {17, 0x0900, "Toon / verberg overlay (\u2325\u2318T)"},
        {0, 0x1B00, "Toon / verberg overlay (\u2303\u2325\u21E7\u2318A)"},
        {122, 0, "Toon / verberg overlay (#122)"},
        // Combinations that are not registered are still shown as stored.
        {17, 0, "Toon / verberg overlay (T)"},
        {17, 1, "Toon / verberg overlay (T)"},
    };
    for (const Case& c : cases) {
        world.settings.setHotKeyCode(c.code);
        world.settings.setHotKeyModifiers(c.modifiers);
        // The title is made when the menu is built, so writing the settings directly needs an
        // explicit rebuild before it shows.
        delegate->rebuildMenu();
        EXPECT_EQ(menu().entries[0].title, c.title);
    }
}

TEST_F(MenuFixture, ModeEntriesSwitchWithAReloadAndMoveTheCheckmark) {
    // A fresh store starts in expanded mode, so compact has to come first for both choices to be
    // real switches.
    choose("Compact");
    EXPECT_EQ(delegate->overlay()->mode(), OverlayMode::compact);
    EXPECT_EQ(world.webView.evaluations.back(),
              OverlayController::setModeCall(OverlayMode::compact));
    EXPECT_EQ(menu().entries[1].state, MenuState::on);
    EXPECT_EQ(menu().entries[2].state, MenuState::off);

    choose("Uitgevouwen (chart)");
    EXPECT_EQ(delegate->overlay()->mode(), OverlayMode::expanded);
    EXPECT_EQ(world.webView.evaluations.back(),
              OverlayController::setModeCall(OverlayMode::expanded));
    EXPECT_EQ(menu().entries[1].state, MenuState::off);
    EXPECT_EQ(menu().entries[2].state, MenuState::on);
}

TEST_F(MenuFixture, AutoHideFlipsTheStoredValueBothWays) {
    choose("Sluit bij klik ernaast of wisselen van scherm/app");
    EXPECT_FALSE(world.settings.autoHide());
    EXPECT_EQ(menu().entries[3].state, MenuState::off);
    choose("Sluit bij klik ernaast of wisselen van scherm/app");
    EXPECT_TRUE(world.settings.autoHide());
    EXPECT_EQ(menu().entries[3].state, MenuState::on);
}

// In this table the entries that rebuild are the ones carrying a checkmark. The others leave the
// menu's contents as they were.
TEST_F(MenuFixture, OnlyTheStatedMomentsBuildANewMenu) {
    struct Case {
        const char* chosen;
        bool rebuilds;
    };
    const Case cases[] = {
        {"Toon / verberg overlay (\u2325\u2318T)", false},
        {"Compact", true},
        {"Uitgevouwen (chart)", true},
        {"Sluit bij klik ernaast of wisselen van scherm/app", true},
        {"Dashboard openen in browser", false},
        {"Herladen", false},
        {"Voorkeuren\u2026", false},
        {"Start bij inloggen", true},
    };
    for (const Case& c : cases) {
        // Read afresh on each pass because earlier cases have already added menus.
        const std::size_t before = statusItem.menus.size();
        choose(c.chosen);
        EXPECT_EQ(statusItem.menus.size(), before + (c.rebuilds ? 1 : 0)) << c.chosen;
    }
    // Neither the overlay changing its own mode nor prices or clicks rebuild it.
    const std::size_t before = statusItem.menus.size();
    // Called on the overlay directly, so the mode changes without passing through a menu entry.
    delegate->overlay()->setMode(OverlayMode::compact, Reload::none);
    delegate->handle({{"type", "price"}, {"symbol", "BTC-USDT"}, {"price", 1}});
    statusItem.clicked();
    EXPECT_EQ(statusItem.menus.size(), before);
}

// A name reported by the hot key backend takes precedence over the one built from the stored
// combination. Each rename adds one menu and also reaches the button of an open preferences
// window.
TEST_F(MenuFixture, TheDesktopsNameForTheHotKeyIsShownInTheMenuAndThePreferences) {
    std::size_t menus = statusItem.menus.size();
    hotKeys.rename("Super+Alt+T");
    EXPECT_EQ(statusItem.menus.size(), menus + 1);
    EXPECT_EQ(menu().entries[0].title, "Toon / verberg overlay (Super+Alt+T)");

    choose("Voorkeuren\u2026");
    EXPECT_EQ(preferencesScreen.keyTitle(), "Super+Alt+T");
    hotKeys.rename("Meta+Alt+T");
    EXPECT_EQ(preferencesScreen.keyTitle(), "Meta+Alt+T");
    EXPECT_EQ(menu().entries[0].title, "Toon / verberg overlay (Meta+Alt+T)");

    // A recording waiting for its key keeps its prompt; the menu follows the desktop.
    preferencesScreen.clickKeyButton();
    hotKeys.rename("Meta+Alt+Y");
    EXPECT_EQ(preferencesScreen.keyTitle(), PreferencesWindow::recordingTitle);
    EXPECT_EQ(menu().entries[0].title, "Toon / verberg overlay (Meta+Alt+Y)");
    // Ends the recording with the same combination that was stored before, so the fallback name
    // checked next is still the default one.
    ASSERT_TRUE(application.pressKey(KeyEvent{"t", modifierAlt | modifierSuper, 20}));

    // The desktop names nothing any more: the stored combination, as we name it.
    hotKeys.rename("");
    EXPECT_EQ(menu().entries[0].title, "Toon / verberg overlay (\u2325\u2318T)");
    EXPECT_EQ(preferencesScreen.keyTitle(), "\u2325\u2318T");

    // The backend outlives the delegate; a name given after it is gone builds nothing.
    menus = statusItem.menus.size();
    // The baseline was taken again just above, since the renames and the recorded key have added
    // menus after the first reading.
    delegate.reset();
    hotKeys.rename("Super+Alt+T");
    EXPECT_EQ(statusItem.menus.size(), menus);
}

TEST_F(MenuFixture, ALayoutSwitchRenamesTheHotKeyInTheFirstEntry) {
    const std::size_t before = statusItem.menus.size();
    // The layout knows this key as 20 while the stored code is 17. Giving key 20 the letter e
    // turns the title's T into E, so the stored code is translated before its name is looked up.
    keyboard.switchTo({{20, "e"}});
    EXPECT_EQ(statusItem.menus.size(), before + 1);
    EXPECT_EQ(menu().entries[0].title, "Toon / verberg overlay (\u2325\u2318E)");

    // The layout outlives the delegate; a switch after it is gone builds nothing.
    delegate.reset();
    keyboard.switchTo({{20, "t"}});
    EXPECT_EQ(statusItem.menus.size(), before + 1);
}

TEST_F(MenuFixture, BrowserEntriesOpenTheServersPagesReadAtTheClick) {
    struct Case {
        const char* server;
        const char* chosen;
        const char* opened;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080", "Dashboard openen in browser", "http://127.0.0.1:8080/dashboard"},
        {"http://127.0.0.1:8080/", "Chart openen in browser", "http://127.0.0.1:8080/"},
        {"https://example.test/", "Dashboard openen in browser", "https://example.test/dashboard"},
        {"https://example.test", "Instellingen openen", "https://example.test/settings"},
    };
    for (const Case& c : cases) {
        // The menu was built before the server changed: the address is read when chosen.
        world.environment.variables["CV_SERVER"] = c.server;
        // Cleared for each case so that comparing with a one-element list also proves that a click
        // opens a single page.
        world.workspace.opened.clear();
        choose(c.chosen);
        EXPECT_EQ(world.workspace.opened, std::vector<std::string>{c.opened}) << c.server;
    }
}

TEST_F(MenuFixture, AnAddressThatDoesNotParseOpensNothing) {
    world.environment.variables["CV_SERVER"] = "not a url";
    choose("Dashboard openen in browser");
    EXPECT_TRUE(world.workspace.opened.empty());
}

// The entries hand an address to whatever program the desktop has for its scheme; for anything
// but http and https that may be any program at all.
TEST_F(MenuFixture, BrowserEntriesOpenOnlyHttpAndHttpsServers) {
    const char* const entries[] = {"Dashboard openen in browser", "Chart openen in browser",
                                   "Instellingen openen"};
    // Each value fails differently: a scheme that merely begins with http, an upper-case scheme, a
    // trailing newline, and no scheme at all. The list of opened pages is not cleared in between,
    // so one slip at any point would show.
    for (const char* server : {"httpx-evil://127.0.0.1", "HTTP://127.0.0.1:8080",
                               "http://127.0.0.1:8080\n", "127.0.0.1:8080"}) {
        world.environment.variables["CV_SERVER"] = server;
        for (const char* entry : entries) {
            choose(entry);
        }
        EXPECT_TRUE(world.workspace.opened.empty()) << server;
    }
    // A stored one gives way to the default server.
    world.environment.variables.erase("CV_SERVER");
    // Written straight into the store, with the variable erased so that the stored address is
    // used. Unlike a bad variable, which opens nothing, a bad stored address still opens a page.
    world.store.values["serverURL"] = std::string("httpx-evil://127.0.0.1/");
    choose("Dashboard openen in browser");
    EXPECT_EQ(world.workspace.opened,
              std::vector<std::string>{Settings::defaultServerURL() + "/dashboard"});
}

TEST_F(MenuFixture, ReloadLoadsThePageAgain) {
    const std::size_t before = world.webView.loads.size();
    choose("Herladen");
    EXPECT_EQ(world.webView.loads.size(), before + 1);
    EXPECT_EQ(world.webView.loads.back(), "http://127.0.0.1:8080/overlay?mode=expanded");
}

// Which call is made depends on the current status: register when the item is off, unregister when
// it is on.
TEST_F(MenuFixture, LoginItemTurnsOnAndOffAndTheCheckmarkFollows) {
    choose("Start bij inloggen");
    EXPECT_EQ(menu().entries[11].state, MenuState::on);
    choose("Start bij inloggen");
    EXPECT_EQ(menu().entries[11].state, MenuState::off);
    EXPECT_EQ(loginItems.calls, (std::vector<std::string>{"register", "unregister"}));
    EXPECT_TRUE(alert.shown.empty());
}

TEST_F(MenuFixture, ALoginItemFailureIsShownAndTheMenuShowsTheRealStatus) {
    // Starting from both statuses covers a failed register and a failed unregister. The checkmark
    // must stay where it was in either case, not move to what the user asked for.
    for (const LoginItemStatus status :
         {LoginItemStatus::notRegistered, LoginItemStatus::enabled}) {
        loginItems.current = status;
        loginItems.failure = "Permission denied";
        alert.shown.clear();
        // The status was set behind the delegate's back, so the menu is rebuilt to match it before
        // the choice.
        delegate->rebuildMenu();
        choose("Start bij inloggen");
        ASSERT_EQ(alert.shown.size(), 1u);
        EXPECT_EQ(alert.shown[0].message, "Start bij inloggen lukt niet");
        EXPECT_EQ(alert.shown[0].informativeText, "Permission denied");
        EXPECT_EQ(menu().entries[11].state,
                  status == LoginItemStatus::enabled ? MenuState::on : MenuState::off);
        // An alert left open would make the entry ignore the next pass's click.
        alert.dismiss();
    }
    // Failed attempts are recorded too, one from each pass.
    EXPECT_EQ(loginItems.calls, (std::vector<std::string>{"register", "unregister"}));
}

TEST_F(MenuFixture, WhileTheLoginItemAlertIsOpenTheEntryDoesNothing) {
    loginItems.failure = "Not a directory";
    choose("Start bij inloggen");
    ASSERT_EQ(alert.shown.size(), 1u);
    // Counted after the failed attempt, so only the ignored clicks below could change it.
    const std::size_t menus = statusItem.menus.size();
    for (int click = 0; click < 30; ++click) {
        choose("Start bij inloggen");
    }
    EXPECT_EQ(alert.shown.size(), 1u);
    EXPECT_EQ(loginItems.calls, std::vector<std::string>{"register"});
    EXPECT_EQ(statusItem.menus.size(), menus);

    // Dismissed, the alert lets the next click try again.
    alert.dismiss();
    loginItems.failure.reset();
    choose("Start bij inloggen");
    EXPECT_EQ(alert.shown.size(), 1u);
    // The first attempt failed and left the item unregistered, so the retry is another register,
    // not an unregister.
    EXPECT_EQ(loginItems.calls, (std::vector<std::string>{"register", "register"}));
    EXPECT_EQ(menu().entries[11].state, MenuState::on);

    // An alert dismissed after the delegate has gone touches nothing.
    loginItems.failure = "Permission denied";
    // The item is enabled by now, so this choice fails while unregistering and opens a second
    // alert that is still up when the delegate goes.
    choose("Start bij inloggen");
    ASSERT_EQ(alert.shown.size(), 2u);
    delegate.reset();
    alert.dismiss();
}

TEST_F(MenuFixture, StopEndsTheApplication) {
    // Drops what the launch recorded, so the comparison shows that the choice caused this one call
    // and nothing else.
    journal.clear();
    choose("Stop Lumaro");
    EXPECT_EQ(journal, CallJournal{"terminate"});
}

TEST_F(MenuFixture, PrimaryClicksAndTheFirstEntryOpenAndClose) {
    settle();  // the launch's wait for the page
    ASSERT_FALSE(delegate->overlay()->isOpen());
    statusItem.clicked();
    // Opening and closing take scheduler time, so each click is followed by a settle before the
    // state is read.
    settle();
    EXPECT_TRUE(delegate->overlay()->isOpen());
    statusItem.clicked();
    settle();
    EXPECT_FALSE(delegate->overlay()->isOpen());
    // Passing a title that lives in the menu itself works because this entry does not rebuild the
    // menu.
    choose(menu().entries[0].title);
    settle();
    EXPECT_TRUE(delegate->overlay()->isOpen());
    choose(menu().entries[0].title);
    settle();
    EXPECT_FALSE(delegate->overlay()->isOpen());
}

TEST_F(MenuFixture, PreferencesAreBuiltOnceAndShownAtEveryChoice) {
    choose("Voorkeuren\u2026");
    const auto first = delegate->preferencesWindow();
    ASSERT_TRUE(first);
    choose("Voorkeuren\u2026");
    EXPECT_EQ(delegate->preferencesWindow(), first);
    EXPECT_EQ(preferencesScreen.viewsBuilt, 1);
    EXPECT_EQ(preferencesScreen.presentations, 2);
    EXPECT_TRUE(preferencesScreen.visible);
}

TEST_F(MenuFixture, AChangeInThePreferencesRegistersTheHotKeyRebuildsTheMenuAndReloadsThePage) {
    // Gives key 33 a letter so that the recorded combination can be named in the title.
    keyboard.keys[33] = "f";
    choose("Voorkeuren\u2026");

    // A recorded combination: registered first, then named by the menu.
    hotKeys.journal = &journal;
    statusItem.journal = &journal;
    journal.clear();
    std::size_t menus = statusItem.menus.size();
    std::size_t loads = world.webView.loads.size();
    preferencesScreen.clickKeyButton();
    ASSERT_TRUE(application.pressKey(KeyEvent{"f", modifierShift, 33}));
    EXPECT_EQ(hotKeys.held, FakeHotKeyBackend::Combination(33, modifierShift));
    // The old combination is released before the new one is taken, and the menu is set last so
    // that it names the new one.
    EXPECT_EQ(journal, (CallJournal{"unregister", "register 33/1", "setMenu"}));
    EXPECT_EQ(statusItem.menus.size(), menus + 1);
    EXPECT_EQ(menu().entries[0].title, "Toon / verberg overlay (\u21E7F)");
    EXPECT_EQ(world.webView.loads.size(), loads + 1);

    // A saved server URL, which the page then comes from.
    world.environment.variables.erase("CV_SERVER");
    menus = statusItem.menus.size();
    loads = world.webView.loads.size();
    preferencesScreen.fieldText = " http://127.0.0.1:9000 ";
    preferencesScreen.clickSave();
    EXPECT_EQ(statusItem.menus.size(), menus + 1);
    ASSERT_EQ(world.webView.loads.size(), loads + 1);
    EXPECT_EQ(world.webView.loads.back(), "http://127.0.0.1:9000/overlay?mode=expanded");
}

TEST_F(MenuFixture, APreferencesChangeDoesNothingOnceTheDelegateIsGone) {
    choose("Voorkeuren\u2026");
    const auto window = delegate->preferencesWindow();
    // These three counts cover what a preferences change does while the delegate lives: a new
    // menu, a page load and a hot key registration.
    const std::size_t menus = statusItem.menus.size();
    const std::size_t loads = world.webView.loads.size();
    const std::size_t registrations = hotKeys.calls.size();
    delegate.reset();
    preferencesScreen.clickSave();
    EXPECT_EQ(statusItem.menus.size(), menus);
    EXPECT_EQ(world.webView.loads.size(), loads);
    EXPECT_EQ(hotKeys.calls.size(), registrations);
}

TEST_F(MenuFixture, EntriesAndClicksDoNothingOnceTheDelegateIsGone) {
    // Copies of the menu and the click handler, so that both can still be called after the
    // delegate is gone.
    const Menu last = menu();
    auto clicked = statusItem.clicked;
    journal.clear();
    delegate.reset();
    for (const MenuEntry& entry : last.entries) {
        // Entries without an action, such as separators, cannot be called.
        if (entry.action) {
            entry.action();
        }
    }
    clicked();
    // The stop entry is among those run, so an empty journal also shows that it did not end the
    // application.
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(loginItems.calls.empty());
    EXPECT_TRUE(world.workspace.opened.empty());
}

}  // namespace
}  // namespace Corvanta
