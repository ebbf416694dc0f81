/*
 * Checks the pure decisions behind taking a global shortcut through the desktop portal: whether to
 * use the portal or an X grab, how a key combination is written as a trigger, what a response code
 * means, and which object paths belong to a request or session. No test talks to D-Bus; the
 * environment is a fake and everything else is passed as plain values.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "backend/PortalShortcut.hpp"
#include "fakes/FakeEnvironment.hpp"
#include "platform/Editing.hpp"

namespace Corvanta {
namespace {

using PortalShortcut::Answer;
using PortalShortcut::Route;

TEST(PortalShortcut, TheSessionTypeChoosesHowTheKeyIsTaken) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        Route route;
    };
    // Either variable is enough for the portal, and a named Wayland display wins over a session
    // type of x11. An empty display counts as unset, and the type is matched with its case, so
    // "Wayland" falls back to the grab.
    const Case cases[] = {
        {"an X11 session", {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, Route::xGrab},
        {"nothing said about the session", {}, Route::xGrab},
        {"a Wayland display", {{"WAYLAND_DISPLAY", "wayland-0"}}, Route::portal},
        {"a Wayland session type", {{"XDG_SESSION_TYPE", "wayland"}}, Route::portal},
        {"both",
         {{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_SESSION_TYPE", "wayland"}},
         Route::portal},
        {"a Wayland display in a session that calls itself X11",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "x11"}},
         Route::portal},
        {"an empty Wayland display names none", {{"WAYLAND_DISPLAY", ""}}, Route::xGrab},
        {"another session type", {{"XDG_SESSION_TYPE", "tty"}}, Route::xGrab},
        {"the session type is compared exactly", {{"XDG_SESSION_TYPE", "Wayland"}}, Route::xGrab},
    };
    for (const Case& c : cases) {
        Fakes::FakeEnvironment environment;
        environment.variables = c.variables;
        EXPECT_EQ(PortalShortcut::route(environment), c.route) << c.name;
    }
}

TEST(PortalShortcut, CombinationsBecomeTriggersInTheShortcutsFormat) {
    struct Case {
        std::uint32_t modifiers;
        const char* keysym;
        std::optional<std::string> trigger;
    };
    // Modifiers always come out as LOGO, CTRL, ALT, SHIFT, whatever order the flags are combined
    // in, since they are bits of one number. A plus sign inside a key name would read as another
    // separator, and names with a space or non-ASCII bytes are refused too, giving no trigger at
    // all.
    const Case cases[] = {
        {modifierAlt | modifierSuper, "t", "LOGO+ALT+t"},
        {modifierControl | modifierAlt, "t", "CTRL+ALT+t"},
        {modifierShift | modifierControl, "F5", "CTRL+SHIFT+F5"},
        {modifierSuper | modifierControl | modifierAlt | modifierShift, "space",
         "LOGO+CTRL+ALT+SHIFT+space"},
        {modifierControl, "KP_Enter", "CTRL+KP_Enter"},
        {modifierAlt, "1", "ALT+1"},
        // Flags the format has no name for are left out rather than guessed.
        {modifierAlt | (1u << 12), "t", "ALT+t"},
        // A key without a name, or with one the format cannot carry.
        {modifierAlt, "", std::nullopt},
        {modifierAlt, "a+b", std::nullopt},
        {modifierAlt, "t ", std::nullopt},
        {modifierAlt, "\xC3\xA9", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PortalShortcut::trigger(c.modifiers, c.keysym), c.trigger)
            << c.modifiers << " " << c.keysym;
    }
}

TEST(PortalShortcut, ResponseCodesSayWhetherTheRequestWasGranted) {
    // Codes past 2 count as failed, up to the largest 32-bit value, so an unknown answer is never
    // taken as a grant.
    const std::pair<std::uint32_t, Answer> cases[] = {
        {0, Answer::granted}, {1, Answer::cancelled},       {2, Answer::failed},
        {3, Answer::failed},  {0xFFFFFFFF, Answer::failed},
    };
    for (const auto& [response, expected] : cases) {
        EXPECT_EQ(PortalShortcut::answer(response), expected) << response;
    }
}

// The paths drop the leading colon of the bus name. Knowing a request's path in advance lets a
// caller subscribe to its response before sending the call, so a quick answer is not missed.
TEST(PortalShortcut, RequestAndSessionPathsArePredictedFromTheUniqueName) {
    EXPECT_EQ(PortalShortcut::requestPath(":1.42", "lumaro3"),
              "/org/freedesktop/portal/desktop/request/1_42/lumaro3");
    EXPECT_EQ(PortalShortcut::sessionPath(":1.7", "lumaro4"),
              "/org/freedesktop/portal/desktop/session/1_7/lumaro4");
    // Every dot becomes an underscore, not only the first.
    EXPECT_EQ(PortalShortcut::requestPath(":12.345.6", "t"),
              "/org/freedesktop/portal/desktop/request/12_345_6/t");
}

}  // namespace
}  // namespace Corvanta
