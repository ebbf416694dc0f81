/*
 * Checks the preferences window against fakes: a server address field, and a button that records a
 * new hot key. While a recording runs, an interceptor installed in the application sees each key
 * press first and swallows it; a usable combination, a save, a close or the window's end stops it.
 * Saving and recording both write to the settings and then report through the change callback. The
 * tests act on the screen recorder and read back titles, stored values and the count of changes.
 */
#include "preferences/PreferencesWindow.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/FakeDesktop.hpp"
#include "fakes/FakeEnvironment.hpp"
#include "fakes/FakeHotKeyBackend.hpp"
#include "fakes/FakePreferencesView.hpp"
#include "fakes/MemoryStore.hpp"
#include "fakes/Recorders.hpp"

namespace Corvanta {
namespace {

using namespace Fakes;

constexpr const char* recordingTitle = "Druk een toetscombinatie\u2026";
// Belongs to stored code 17 with modifiers 0x0900, the combination in effect while the store holds
// none.
constexpr const char* defaultTitle = "\u2325\u2318T";

// Key presses by their evdev codes, as the desktop reports them.
constexpr std::uint32_t keyF = 33;
// Evdev codes and stored codes differ: A is 30 here but is stored as 0, F is 33 and stored as 3, C
// is 46 and stored as 8. Zero is thus a valid stored code and cannot stand for no key.
constexpr std::uint32_t keyA = 30;
constexpr std::uint32_t keyC = 46;
constexpr std::uint32_t keyEscape = 1;
constexpr std::uint32_t keyReturn = 28;
constexpr std::uint32_t keyTab = 15;
// Positions the stored codes have no name for.
constexpr std::uint32_t keyUnknown = 0;
constexpr std::uint32_t keyBeyondTable = 700;
// Held with Control on the way to Control+Shift+something.
constexpr std::uint32_t keyLeftShift = 42;

// The first member stays empty, so a recording has to work from the key code and the modifiers
// alone.
KeyEvent press(std::uint32_t evdev, std::uint32_t modifiers = 0) {
    return KeyEvent{"", modifiers, evdev};
}

struct PreferencesFixture : ::testing::Test {
    CallJournal journal;
    MemoryStore store;
    FakeEnvironment environment;
    Settings settings{store, environment};
    FakeApplication application{journal};
    FakeKeyboardLayout keyboard;
    FakeHotKeyBackend hotKeys;
    PreferencesScreen screen;
    int changes = 0;
    // Declared last and so released first, while the settings and fakes it was given still exist.
    std::shared_ptr<PreferencesWindow> window;

    void SetUp() override {
        // The layout is asked by evdev code, so stored code 3 has to be turned back into 33 to
        // find this name, which the button shows as a capital.
        keyboard.keys[33] = "f";
        open();
    }

    void open() {
        // The new window is built before the assignment releases the old one. Both report to the
        // same screen recorder, so the texts read afterwards are those of the new window.
        window = PreferencesWindow::create(
            [this] { ++changes; }, PreferencesWindow::Services{settings, keyboard, hotKeys,
                                                               application, screen.factory()()});
    }

    // An installed interceptor is the only sign of a running recording that these tests rely on.
    bool recordingRuns() const { return static_cast<bool>(application.keyInterceptor); }
    // Reads the store directly, past the default and the environment, so it is empty until an
    // address has really been saved.
    std::optional<StoredValue> storedURL() const { return store.value("serverURL"); }
};

TEST_F(PreferencesFixture, FillsTheFieldAndTheButtonFromTheSettingsInEffectAndStaysHidden) {
    EXPECT_EQ(screen.fieldText, Settings::defaultServerURL());
    EXPECT_EQ(screen.keyTitle(), defaultTitle);
    EXPECT_FALSE(screen.visible);

    environment.variables["CV_SERVER"] = "http://127.0.0.1:8080/";
    settings.setHotKeyCode(3);
    settings.setHotKeyModifiers(0x1200);
    // Field and button are filled on creation, so the changed environment and settings show only
    // in a new window. The trailing slash of the address is dropped, and 0x1200 gives the signs
    // for Control and Shift.
    open();
    EXPECT_EQ(screen.fieldText, "http://127.0.0.1:8080");
    EXPECT_EQ(screen.keyTitle(), "\u2303\u21E7F");
}

TEST_F(PreferencesFixture, TheFieldIsFilledOnlyOnceSoUnsavedTextSurvivesAnotherShow) {
    window->show();
    screen.fieldText = "http://half.typed";
    screen.closeWindow();
    // Changes the address in effect between the two shows; a window that filled its field on each
    // show would overwrite the half-typed text with it.
    environment.variables["CV_SERVER"] = "http://127.0.0.1:9000";
    window->show();
    EXPECT_EQ(screen.fieldText, "http://half.typed");
    EXPECT_TRUE(screen.visible);
    EXPECT_EQ(screen.presentations, 2);
}

TEST_F(PreferencesFixture, ARecordingTakesTheFirstPressWithAModifierAndSwallowsEveryPress) {
    struct Stored {
        std::uint32_t code;
        std::uint32_t modifiers;
    };
    struct Case {
        const char* name;
        std::vector<KeyEvent> presses;
        // Nothing when the recording must still be waiting.
        std::optional<Stored> stored;
        const char* title;
    };
    // A press is stored only if it has a real modifier and a key with a stored code. Shift pressed
    // while Control is held does not count, or nobody could reach a combination of both. The
    // modifier bits add up: all four give 0x1B00, with Caps Lock left out. C has no name in the
    // fake layout, so its title falls back to the stored code, #8.
    const Case cases[] = {
        {"plain letter", {press(keyF)}, std::nullopt, recordingTitle},
        {"escape, return and tab",
         {press(keyEscape), press(keyReturn), press(keyTab)},
         std::nullopt,
         recordingTitle},
        {"locks are no modifiers",
         {press(keyF, modifierCapsLock | modifierNumLock)},
         std::nullopt,
         recordingTitle},
        {"a key with no stored code, a modifier key among them",
         {press(keyUnknown, modifierShift), press(keyBeyondTable, modifierShift),
          press(keyLeftShift, modifierControl)},
         std::nullopt,
         recordingTitle},
        {"shift F", {press(keyF, modifierShift)}, Stored{3, 0x0200}, "\u21E7F"},
        {"all four with caps lock",
         {press(keyA,
                modifierControl | modifierAlt | modifierShift | modifierSuper | modifierCapsLock)},
         Stored{0, 0x1B00},
         "\u2303\u2325\u21E7\u2318A"},
        {"plain keys first, then control",
         {press(keyF), press(keyReturn), press(keyC, modifierControl)},
         Stored{8, 0x1000},
         "\u2303#8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Goes back to the default combination, and makes an empty store below mean that this case
        // has written nothing.
        store.values.clear();
        changes = 0;
        open();
        screen.clickKeyButton();
        EXPECT_EQ(screen.keyTitle(), recordingTitle);
        for (const KeyEvent& key : c.presses) {
            // True means swallowed. This holds for rejected presses and for the one that ends the
            // recording, so none of them also acts on the window.
            EXPECT_TRUE(application.pressKey(key));
        }
        EXPECT_EQ(screen.keyTitle(), c.title);
        if (c.stored) {
            EXPECT_EQ(settings.hotKeyCode(), c.stored->code);
            EXPECT_EQ(settings.hotKeyModifiers(), c.stored->modifiers);
            EXPECT_EQ(changes, 1);
            EXPECT_FALSE(recordingRuns());
            // The window's keys work as before.
            EXPECT_FALSE(application.pressKey(press(keyF, modifierShift)));
        } else {
            EXPECT_TRUE(store.values.empty());
            EXPECT_EQ(changes, 0);
            EXPECT_TRUE(recordingRuns());
        }
    }
}

// Two recordings side by side would each take the press and report two changes. The list of titles
// shows the second click starting over and the single press ending it.
TEST_F(PreferencesFixture, ASecondClickRestartsTheOneRecording) {
    screen.clickKeyButton();
    screen.clickKeyButton();
    EXPECT_TRUE(application.pressKey(press(keyF, modifierShift)));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(screen.keyTitles,
              (std::vector<std::string>{defaultTitle, recordingTitle, recordingTitle, "\u21E7F"}));
    EXPECT_FALSE(recordingRuns());
    EXPECT_FALSE(application.pressKey(press(keyA, modifierControl)));
    EXPECT_EQ(changes, 1);
}

TEST_F(PreferencesFixture, ReturnDuringARecordingDoesNotSave) {
    window->show();
    screen.fieldText = "http://127.0.0.1:9000";
    screen.clickKeyButton();
    // Return has no modifier, so the recording swallows it and goes on waiting; it never reaches
    // the window, where it could count as a save.
    EXPECT_TRUE(application.pressKey(press(keyReturn)));
    EXPECT_FALSE(storedURL());
    EXPECT_TRUE(screen.visible);
    EXPECT_EQ(changes, 0);
}

// Left running, a recording would take the next Ctrl+C in the overlay as the new hot key, and
// the copy would be lost.
TEST_F(PreferencesFixture, ClosingOrSavingEndsARecordingAndShowsTheStoredCombinationAgain) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*leave)(PreferencesScreen&);
        int changes;
    };
    const Case cases[] = {
        {"window closed", [](PreferencesScreen& s) { s.closeWindow(); }, 0},
        {"saved", [](PreferencesScreen& s) { s.clickSave(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        changes = 0;
        open();
        window->show();
        screen.clickKeyButton();
        c.leave(screen);
        EXPECT_EQ(screen.keyTitle(), defaultTitle);
        EXPECT_FALSE(recordingRuns());
        // Control+C would have been a valid combination for the recording. It now passes through,
        // and the stored code and modifiers below are still the defaults.
        EXPECT_FALSE(application.pressKey(press(keyC, modifierControl)));
        EXPECT_EQ(settings.hotKeyCode(), 17u);
        EXPECT_EQ(settings.hotKeyModifiers(), 0x0900u);
        EXPECT_EQ(changes, c.changes);
    }
}

// The button is set back only if a recording was running, so the history still holds just the
// title set on creation.
TEST_F(PreferencesFixture, ClosingWithoutARecordingLeavesTheButtonAlone) {
    window->show();
    screen.closeWindow();
    EXPECT_EQ(screen.keyTitles, std::vector<std::string>{defaultTitle});
    EXPECT_EQ(changes, 0);
}

TEST_F(PreferencesFixture, AWindowThatIsGoneTakesNoKeyPresses) {
    screen.clickKeyButton();
    // Destroys the window in the middle of a recording. Whatever is left of the interceptor must
    // not swallow keys or write a combination on behalf of a window that no longer exists.
    window.reset();
    EXPECT_FALSE(application.pressKey(press(keyF, modifierShift)));
    EXPECT_TRUE(store.values.empty());
    EXPECT_EQ(changes, 0);
}

TEST_F(PreferencesFixture, SavingStoresOnlyAnHttpURLTrimmedOfBlanksThenTellsAndCloses) {
    struct Case {
        const char* typed;
        // Nothing when the stored URL must stay as it was.
        std::optional<std::string> stored;
    };
    const Case cases[] = {
        {"  http://127.0.0.1:9000  ", "http://127.0.0.1:9000"},
        {"\thttps://example.test/app\t", "https://example.test/app"},
        // No-break space, ideographic space and em space are blanks too.
        {"\u00A0\u3000https://example.test\u2003", "https://example.test"},
        // The text is stored as typed, not as the parser normalises it.
        {"https://EXAMPLE.test:443/", "https://EXAMPLE.test:443/"},
        // Line breaks are not blanks, and a URL with one anywhere is no server URL.
        {"http://example.test\n", std::nullopt},
        {"\nhttp://example.test", std::nullopt},
        {"http://exa\r\nmple.test", std::nullopt},
        {"ftp://example.test", std::nullopt},
        // Only http and https: a scheme that merely begins with them is another program's.
        {"httpx-evil://127.0.0.1/", std::nullopt},
        {"https-x://example.test", std::nullopt},
        {"HTTP://example.test", std::nullopt},
        {"Https://example.test", std::nullopt},
        {"example.test", std::nullopt},
        {"http://", std::nullopt},
        {"", std::nullopt},
        {" \t ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The store is emptied for each case, so an address found afterwards can only come from
        // this save, and a refused one leaves nothing.
        store.values.clear();
        changes = 0;
        screen.closes = 0;
        bool openAtChange = false;
        // Builds its own window, because the callback has to note whether the screen was still
        // visible when the change was reported. This pins the order: store, tell, then close.
        window = PreferencesWindow::create(
            [&] {
                ++changes;
                openAtChange = screen.visible;
            },
            PreferencesWindow::Services{settings, keyboard, hotKeys, application,
                                        screen.factory()()});
        window->show();
        screen.fieldText = c.typed;
        screen.clickSave();
        if (c.stored) {
            EXPECT_EQ(storedURL(), StoredValue(*c.stored));
        } else {
            EXPECT_FALSE(storedURL());
        }
        // Holds for refused text as well: saving reports one change and closes the window whether
        // or not the address was stored.
        EXPECT_EQ(changes, 1);
        EXPECT_TRUE(openAtChange);
        EXPECT_EQ(screen.closes, 1);
        EXPECT_FALSE(screen.visible);
    }
}

// Trimming works on whole characters, not bytes: é and the no-break space are both two bytes in
// UTF-8, and only the space may go. Blanks between other characters stay. Line breaks stay even at
// the ends, which is why an address with one is refused on saving instead of being quietly
// repaired.
TEST(PreferencesBlanks, TrimsSpaceSeparatorsAndTabsOnly) {
    struct Case {
        const char* text;
        const char* trimmed;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\u00A0\u1680\u2000\u200A\u202F\u205F\u3000", ""},
        {" a b ", "a b"},
        {"\r\na\n", "\r\na\n"},
        // A zero-width space is a format character, not a space separator.
        {"\u200Ba\u200B", "\u200Ba\u200B"},
        {"\u00E9 ", "\u00E9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PreferencesWindow::trimmedBlanks(c.text), c.trimmed) << c.text;
    }
}

}  // namespace
}  // namespace Corvanta
