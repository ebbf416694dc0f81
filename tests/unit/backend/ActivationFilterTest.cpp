#include "backend/ActivationFilter.hpp"

#include <gtest/gtest.h>

namespace Corvanta {
namespace {

// Each step: the active window and its process as the window manager reports them, and whether an
// activation comes out.
struct Step {
    std::uint64_t window;
    std::optional<int> pid;
    bool activates;
};

TEST(ActivationFilter, ReportsEachNewApplicationOnce) {
    const Step steps[] = {
        {0x100, 10, true},            // terminal
        {0, std::nullopt, false},     // the announcement's blank in between
        {0x100, 10, false},           // ... and its repeat
        {0x101, 10, false},           // another window of the same application
        {0x200, 20, true},            // the browser
        {0x300, std::nullopt, true},  // a window that names no process
        {0x300, std::nullopt, false},
        {0x301, std::nullopt, true},
        {0x100, 10, true},  // back to the terminal
    };
    ActivationFilter filter;
    for (const Step& step : steps) {
        const auto event = filter.activeWindowChanged(step.window, step.pid);
        ASSERT_EQ(event.has_value(), step.activates) << std::hex << step.window;
        if (event) {
            EXPECT_EQ(event->kind, ContextEvent::Kind::applicationActivated);
            EXPECT_EQ(event->processIdentifier, step.pid);
        }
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
