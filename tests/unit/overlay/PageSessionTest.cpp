/*
 * Checks three decisions about the overlay's web page: where a navigation goes, whether the
 * committed page belongs to the configured server, and when a page whose process ended is loaded
 * again. Routing is a static function of the action and the server address. The other two depend
 * on what a session was told before, through committed and processEnded, and the reload also on
 * the manual loop's clock.
 */
#include "overlay/PageSession.hpp"

#include <gtest/gtest.h>

#include "fakes/ManualScheduler.hpp"

namespace Corvanta {
namespace {

constexpr const char* server = "https://app.example.test";

// A default-constructed route leaves the navigation in the page. A cancelled one may carry an
// address for the browser; without an address it is simply dropped, as with file and ssh. Going to
// another host is not enough by itself: the form goes on in the page, the activated link does not.
// A new window is cancelled even for the server's own address.
TEST(PageSession, NavigationsToAnotherHostOrANewWindowGoToTheBrowserIfItMayOpenThem) {
    using enum NavigationType;
    struct Case {
        const char* what;
        NavigationAction action;
        PageSession::Route route;
    };
    const std::string elsewhere = "https://news.example.org/a";
    const Case cases[] = {
        {"link to another host",
         {elsewhere, linkActivated, true},
         {PolicyDecision::cancel, elsewhere}},
        {"form to another host stays", {elsewhere, formSubmitted, true}, {}},
        {"link on the server", {std::string(server) + "/x", linkActivated, true}, {}},
        {"new window",
         {std::string(server) + "/x", other, false},
         {PolicyDecision::cancel, std::string(server) + "/x"}},
        {"new window without address", {std::nullopt, other, false}, {}},
        {"mail link",
         {"mailto:desk@example.org", linkActivated, false},
         {PolicyDecision::cancel, "mailto:desk@example.org"}},
        {"file link is refused, not opened",
         {"file:///etc/passwd", linkActivated, false},
         {PolicyDecision::cancel, std::nullopt}},
        {"custom scheme in a new window",
         {"ssh://host", other, false},
         {PolicyDecision::cancel, std::nullopt}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PageSession::route(c.action, server), c.route) << c.what;
    }
}

// The origin is scheme, host and port together, so port 8443 or plain http fails on the same host,
// while path and query do not matter. The matching page comes first in the list: each later commit
// must replace it, and one without an address must clear it.
TEST(PageSession, OnlyACommittedPageOfTheServersOriginIsTheServersPage) {
    Fakes::ManualScheduler loop;
    PageSession session(loop, loop, RestartBackoff(1, 60, 30));
    EXPECT_FALSE(session.showsServerPage(server)) << "nothing committed yet";
    const std::pair<std::optional<std::string>, bool> commits[] = {
        {std::string(server) + "/overlay?mode=compact", true},
        {"https://app.example.test:8443/overlay", false},
        {"http://app.example.test/overlay", false},
        {"about:blank", false},
        {std::nullopt, false},
    };
    for (const auto& [url, serverPage] : commits) {
        session.committed(url);
        EXPECT_EQ(session.showsServerPage(server), serverPage) << url.value_or("none");
    }
}

// The page is committed once and only the address asked about varies. The answer has to be worked
// out at each call, since it must turn true again after three refusals.
TEST(PageSession, TheServersPageFollowsTheServerAddressWhenItChanges) {
    Fakes::ManualScheduler loop;
    PageSession session(loop, loop, RestartBackoff(1, 60, 30));
    session.committed(std::string(server) + "/overlay");
    const std::pair<std::string, bool> servers[] = {
        {server, true},                              // as committed
        {"https://other.example.test", false},       // the setting moved elsewhere
        {"not an address", false},                   // and to nothing usable
        {"", false},                                 // and to nothing at all
        {std::string(server) + "/elsewhere", true},  // back, by another path
    };
    for (const auto& [address, serverPage] : servers) {
        EXPECT_EQ(session.showsServerPage(address), serverPage) << address;
    }
}

TEST(PageSession, AnEndedPageIsReloadedOnceAfterTheDelayAndNeverAfterTheSessionWent) {
    Fakes::ManualScheduler loop;
    // Declared outside the session's block, like the loop, because both are still used after the
    // session is destroyed.
    int reloads = 0;
    {
        PageSession session(loop, loop, RestartBackoff(1, 60, 30));
        session.processEnded([&] { ++reloads; });
        // Adds 100 so that a second reload could not be mistaken for the first: a count of 1
        // proves that this callback never ran.
        session.processEnded([&] { reloads += 100; });
        loop.advance(0.9);
        EXPECT_EQ(reloads, 0);
        loop.advance(0.2);
        EXPECT_EQ(reloads, 1) << "one reload, the second end waited for the first";
        session.processEnded([&] { ++reloads; });
        // The first wait was one second, this one is two: nothing after 1.5 seconds, the reload by
        // 2.1.
        loop.advance(1.5);
        EXPECT_EQ(reloads, 1) << "an end soon after a restart waits twice as long";
        loop.advance(0.6);
        EXPECT_EQ(reloads, 2);
        // Left pending on purpose when the block ends. A wait doubled again would be four seconds,
        // so the 120 below would run a reload that had outlived its session.
        session.processEnded([&] { ++reloads; });
    }
    loop.advance(120);
    EXPECT_EQ(reloads, 2);
}

}  // namespace
}  // namespace Corvanta
