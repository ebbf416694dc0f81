#include "backend/ActivationFilter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Corvanta {
namespace {

// Each step: the active window and its process as the window manager reports them, and whether an
// activation comes out in an X11 session and in a Wayland one, where the X root's active window
// becomes none when a Wayland client takes the focus.
struct Step {
    std::uint64_t window;
    std::optional<int> pid;
    bool activatesOnX11;
    bool activatesOnWayland;
};

void play(SessionType session, const std::vector<Step>& steps) {
    ActivationFilter filter{session};
    int index = 0;
    for (const Step& step : steps) {
        const bool activates =
            session == SessionType::x11 ? step.activatesOnX11 : step.activatesOnWayland;
        const auto event = filter.activeWindowChanged(step.window, step.pid);
        ASSERT_EQ(event.has_value(), activates)
            << "step " << index << ", window 0x" << std::hex << step.window;
        if (event) {
            EXPECT_EQ(event->kind, ContextEvent::Kind::applicationActivated);
            EXPECT_EQ(event->processIdentifier, step.window == 0 ? std::nullopt : step.pid);
        }
        ++index;
    }
}

TEST(ActivationFilter, ReportsEachNewApplicationOnce) {
    const std::vector<Step> steps = {
        {0x100, 10, true, true},         // terminal
        {0, std::nullopt, false, true},  // X11: the announcement's blank in between
        {0x100, 10, false, true},   // ... and its repeat; on Wayland, back from a Wayland client
        {0x101, 10, false, false},  // another window of the same application
        {0x200, 20, true, true},    // the browser
        {0x300, std::nullopt, true, true},  // a window that names no process
        {0x300, std::nullopt, false, false},
        {0x301, std::nullopt, true, true},
        {0x100, 10, true, true},  // back to the terminal
    };
    for (const SessionType session : {SessionType::x11, SessionType::wayland}) {
        SCOPED_TRACE(session == SessionType::x11 ? "X11" : "Wayland");
        play(session, steps);
    }
}

TEST(ActivationFilter, OnWaylandFocusOnAWaylandClientIsOneActivation) {
    play(SessionType::wayland, {
                                   {0, std::nullopt, false, false},  // a Wayland client at start
                                   {0x100, 10, false, true},         // the terminal
                                   {0, std::nullopt, false, true},   // a Wayland client
                                   {0, std::nullopt, false, false},  // another one: unseen
                                   {0x101, 10, false, true},  // the terminal again, other window
                                   {0x100, 10, false, false},
                               });
}

TEST(SessionType, WaylandWhenADisplayIsNamedOrTheLoginSaysSo) {
    struct Case {
        std::optional<std::string> waylandDisplay;
        std::optional<std::string> xdgSessionType;
        SessionType expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, SessionType::x11},
        {"wayland-0", std::nullopt, SessionType::wayland},
        {"/run/user/1000/wayland-1", "x11", SessionType::wayland},
        {"", std::nullopt, SessionType::x11},
        {"", "wayland", SessionType::wayland},
        {std::nullopt, "wayland", SessionType::wayland},
        {std::nullopt, "x11", SessionType::x11},
        {std::nullopt, "tty", SessionType::x11},
        {std::nullopt, "Wayland ", SessionType::x11},
        {std::nullopt, "", SessionType::x11},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sessionTypeFrom(c.waylandDisplay, c.xdgSessionType), c.expected)
            << c.waylandDisplay.value_or("(unset)") << " / "
            << c.xdgSessionType.value_or("(unset)");
    }
}

TEST(ActivationFilter, DesktopChangesCountOnlyWhenTheNumberChanges) {
    ActivationFilter filter;
    EXPECT_FALSE(filter.currentDesktopChanged(0)) << "the first reading is the baseline";
    EXPECT_FALSE(filter.currentDesktopChanged(0));
    const auto event = filter.currentDesktopChanged(1);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, ContextEvent::Kind::spaceChanged);
    EXPECT_TRUE(filter.currentDesktopChanged(0));
}

}  // namespace
}  // namespace Corvanta
