/*
 * Drives the overlay controller through the life of its page: loading, switching modes, commits,
 * failures and the end of the page's process. It also checks the two decisions that depend on the
 * server's address, namely which navigations stay inside and whose messages are forwarded. Tests
 * call the fake web view's callbacks as a browser would and then read what the window, the log,
 * the store and the workspace recorded. Time moves only when the scheduler is advanced, so delays
 * are exact and their order is fixed. The configured server can change between steps, since it is
 * read from the environment when needed.
 */
#include <gtest/gtest.h>

#include "fakes/OverlayFixture.hpp"

namespace Corvanta {
namespace {

using nlohmann::json;

// Added to a move's duration when advancing, so that the final step of the animation has surely
// run.
constexpr double tick = WindowAnimator::tickInterval;

struct LoadingFixture : ::testing::Test {
    Fakes::OverlayWorld world;
    std::shared_ptr<OverlayController> overlay = world.makeOverlay();

    // Switches to compact the way the page would, lets the move finish and then puts the window
    // where the example has it, with nothing recorded yet.
    void compactAt(Rect frame) {
        overlay->setMode(OverlayMode::compact, Reload::none);
        // A full second outlasts the 0.28 second move, so no pending step can overwrite the frame
        // set next.
        world.scheduler.advance(1);
        // Set directly on the window, as if the user had dragged or resized it; the controller is
        // not told.
        world.window.currentFrame = frame;
        world.window.frames.clear();
        world.webView.evaluations.clear();
        world.store.writes = 0;
    }
};

TEST_F(LoadingFixture, AnUnparsableServerLoadsNothing) {
    for (const char* server : {"", "not a url", "http://host:port"}) {
        // Building the overlay already loaded a page, so that record has to go first.
        world.webView.loads.clear();
        // Changed after the overlay was built: load() looks the server up anew.
        world.environment.variables["CV_SERVER"] = server;
        overlay->load();
        EXPECT_TRUE(world.webView.loads.empty()) << server;
    }
}

// Nothing loads, so nothing would ever fail: without the refusal the overlay would open only
// after its wait, with no glass, as an invisible window over the desktop taking every press.
TEST(LoadingRefusal, AServerURLThePageCannotComeFromIsLoggedAndFailsLikeALoad) {
    struct Case {
        const char* server;
        const char* logged;
    };
    // A missing scheme is refused, and so are a port that is no number and a scheme that merely
    // starts with "http". The scheme is compared by case, so "HTTP" fails too. A newline in the
    // address is logged as \x0A, which keeps the message on one line.
    const Case cases[] = {
        {"127.0.0.1:8080", "127.0.0.1:8080"},
        {"", ""},
        {"http://host:port", "http://host:port"},
        {"httpx-evil://127.0.0.1", "httpx-evil://127.0.0.1"},
        {"HTTP://127.0.0.1:8080", "HTTP://127.0.0.1:8080"},
        {"http://127.0.0.1:8080/\n", "http://127.0.0.1:8080/\\x0A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        // A new world for each case, because the refusal already happens while the overlay is
        // built.
        Fakes::OverlayWorld world;
        world.environment.variables["CV_SERVER"] = c.server;
        const std::string line = std::string("Lumaro: server-URL onleesbaar (") + c.logged +
                                 "), de overlay laadt geen pagina";
        // Built and asked to show at once, as the launch does.
        auto overlay = world.makeOverlay();
        overlay->showWhenReady();
        // The log line is there before the scheduler runs, while the opening is checked only after
        // the due tasks.
        EXPECT_EQ(world.log.lines, std::vector<std::string>{line});
        world.scheduler.runDue();
        EXPECT_TRUE(world.webView.loads.empty());
        EXPECT_FALSE(isAwaitingFirstPanels(overlay->visibility())) << "opened at once";
        EXPECT_TRUE(overlay->isOpen());
        EXPECT_TRUE(overlay->showsWholeSheet());
        // No input areas means the whole window takes presses, which is acceptable here because
        // the sheet is visible.
        EXPECT_EQ(world.window.inputPanels, std::nullopt);
        EXPECT_FALSE(world.window.backdrops.empty()) << "the sheet is drawn";

        // Each attempt is one line.
        overlay->load();
        world.scheduler.runDue();
        EXPECT_EQ(world.log.lines, (std::vector<std::string>{line, line}));
        EXPECT_TRUE(world.webView.loads.empty());
    }
}

TEST_F(LoadingFixture, SetModeToTheSameModeWithReloadDoesNothingAtAll) {
    compactAt(makeRect(510, 575, 420, 300));
    // Taken after compactAt, so it counts just the frames of the call under test.
    const auto frames = world.window.frames.size();
    // With a reload requested, being in the mode already ends the call early: no move, no script,
    // no save.
    overlay->setMode(OverlayMode::compact, Reload::page);
    world.scheduler.advance(1);
    EXPECT_EQ(world.window.frames.size(), frames);
    EXPECT_TRUE(world.webView.evaluations.empty());
    EXPECT_EQ(world.store.writes, 0);
}

TEST_F(LoadingFixture, SetModeWithoutReloadRunsEvenForTheSameMode) {
    compactAt(makeRect(100, 100, 500, 350));
    overlay->setMode(OverlayMode::compact, Reload::none);
    // The window's present size is adopted as the compact size before the move begins, so a resize
    // by the user is kept.
    EXPECT_EQ(overlay->compactSize(), (Size{500, 350}));
    EXPECT_EQ(world.store.writes, 1) << "saved at once";
    world.scheduler.advance(0.28 + tick);
    // The move keeps the resting place's centre and top: 470 plus half of 500 is 720, and 525 plus
    // 350 is 875. A compact window of 420 by 300 at (510, 575) has the same two values.
    EXPECT_EQ(world.window.currentFrame, makeRect(470, 525, 500, 350));
    EXPECT_EQ(world.store.writes, 2) << "and again when the move completes";
    EXPECT_TRUE(world.webView.evaluations.empty());
}

TEST_F(LoadingFixture, SetModeWithReloadTellsThePageAndMovesToTheNewSize) {
    compactAt(makeRect(510, 575, 420, 300));
    overlay->setMode(OverlayMode::expanded, Reload::page);
    // The page is told right away, before the window has begun to grow, and without loading it
    // again.
    EXPECT_EQ(world.webView.evaluations,
              (std::vector<std::string>{"window.cvNative && window.cvNative.setMode('expanded')"}));
    world.scheduler.advance(0.28 + tick);
    EXPECT_EQ(world.window.currentFrame, makeRect(40, 210, 1360, 665));
    const auto record = world.settings.placement(world.screens.displays[0]);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->mode, OverlayMode::expanded);
    // The size is recorded on leaving compact mode, so a later return can restore it.
    EXPECT_EQ(record->compactSize, (Size{420, 300}));
}

TEST_F(LoadingFixture, TheLoginPageGrowsACompactOverlayWithoutTellingThePage) {
    compactAt(makeRect(510, 575, 420, 300));
    // The query is not part of the comparison; the path alone has to be "/login".
    world.webView.url = "http://127.0.0.1:8080/login?next=/overlay";
    world.webView.callbacks.didFinish();
    EXPECT_EQ(overlay->mode(), OverlayMode::expanded);
    // The page is already showing its login form, so the window grows without a script call.
    EXPECT_TRUE(world.webView.evaluations.empty());

    // Already expanded, or another path: nothing happens.
    world.store.writes = 0;
    world.webView.callbacks.didFinish();
    // Goes back to compact and resets the write count, so the final check covers the next page
    // alone.
    compactAt(makeRect(510, 575, 420, 300));
    world.webView.url = "http://127.0.0.1:8080/login/help";
    world.webView.callbacks.didFinish();
    EXPECT_EQ(overlay->mode(), OverlayMode::compact);
    EXPECT_EQ(world.store.writes, 0);
}

TEST_F(LoadingFixture, TheLoginRuleReadsThePathOfAnyReportedURL) {
    // The path must equal "/login" exactly: case counts, "%6F" is not decoded and a longer path
    // ending in it does not match. Characters such as "|" or "^" in the query or fragment must not
    // make the address unreadable, or the window would stay small on the login page.
    const std::pair<const char*, OverlayMode> pages[] = {
        {"http://127.0.0.1:8080/login?next=/overlay|x", OverlayMode::expanded},
        {"http://127.0.0.1:8080/login#/a|b^{}", OverlayMode::expanded},
        {"http://127.0.0.1:8080/Login", OverlayMode::compact},
        {"http://127.0.0.1:8080/l%6Fgin", OverlayMode::compact},
        {"http://127.0.0.1:8080/a|b/login", OverlayMode::compact},
    };
    for (const auto& [page, mode] : pages) {
        // Every round starts compact again, otherwise one login page would leave the mode expanded
        // for the pages after it.
        compactAt(makeRect(510, 575, 420, 300));
        world.webView.url = page;
        world.webView.callbacks.didFinish();
        EXPECT_EQ(overlay->mode(), mode) << page;
    }
}

TEST_F(LoadingFixture, ACommitClearsThePanelsAndOnlyTheLatestFallbackFires) {
    overlay->setGlass(json::array({json{{"x", 10}, {"y", 10}, {"w", 100}, {"h", 50}}}));
    ASSERT_EQ(overlay->glassPanels().size(), 1u);
    // The new page has declared nothing yet, so keeping the old panels would draw glass where it
    // has no content.
    world.webView.callbacks.didCommit();
    EXPECT_TRUE(overlay->glassPanels().empty());
    EXPECT_TRUE(world.window.backdrops.empty());
    world.scheduler.advance(4);
    world.webView.callbacks.didCommit();
    // The first commit's fallback was due at 5 seconds and the second's, made at 4, is due at 9.
    // This stops at 8.9, where the first would have fired already.
    world.scheduler.advance(4.9);
    EXPECT_FALSE(overlay->showsWholeSheet()) << "the first fallback was cancelled";
    world.scheduler.advance(0.1);
    EXPECT_TRUE(overlay->showsWholeSheet());
    EXPECT_EQ(world.window.backdrops,
              (std::vector<RoundedRect>{{makeContentRect(0, 0, 1360, 665), 22}}));
    EXPECT_EQ(world.window.inputPanels, std::nullopt) << "no panels known: the whole window";
}

TEST_F(LoadingFixture, TheFallbackDoesNotEndTheWaitButAFailureDoes) {
    overlay->showWhenReady();
    world.webView.callbacks.didCommit();
    // Five seconds after the commit without panels the sheet appears as a fallback.
    world.scheduler.advance(5);
    EXPECT_TRUE(overlay->showsWholeSheet());
    // Drawing the sheet and ending the wait are separate: a slow page may still send its panels,
    // whereas a failed one will not.
    EXPECT_TRUE(isAwaitingFirstPanels(overlay->visibility()));
    world.webView.callbacks.didFail();
    EXPECT_FALSE(isAwaitingFirstPanels(overlay->visibility()));
    EXPECT_TRUE(overlay->isOpen());
}

// A constructor rather than an aggregate: GCC 12 warns, wrongly, that the address in a half-built
// aggregate case may be destroyed uninitialized.
struct PolicyCase {
    PolicyCase(const char* name, NavigationAction action, PolicyDecision decision,
               std::vector<std::string> opened)
        : name(name), action(std::move(action)), decision(decision), opened(std::move(opened)) {}

    const char* name;
    NavigationAction action;
    PolicyDecision decision;
    std::vector<std::string> opened;
};

TEST_F(LoadingFixture, NavigationPolicyKeepsTheServerInsideAndSendsTheRestOut) {
    using T = NavigationType;
    const std::string server = "http://127.0.0.1:8080";
    // A clicked link to another host goes to the browser, while forms and redirects stay in the
    // view because they may belong to a sign-in. A navigation without a target frame asks for a
    // new window and is sent out even for the server's own host. Without an address there is
    // nothing to hand over, so it is left to the view.
    const PolicyCase cases[] = {
        {"sameHostLink",
         {server + "/dashboard", T::linkActivated, true},
         PolicyDecision::allow,
         {}},
        {"otherHostLink",
         {"https://example.org/x", T::linkActivated, true},
         PolicyDecision::cancel,
         {"https://example.org/x"}},
        {"otherHostForm",
         {"https://example.org/post", T::formSubmitted, true},
         PolicyDecision::allow,
         {}},
        {"otherHostRedirect", {"https://example.org/", T::other, true}, PolicyDecision::allow, {}},
        {"sameHostNewWindow",
         {server + "/dashboard", T::linkActivated, false},
         PolicyDecision::cancel,
         {server + "/dashboard"}},
        {"newWindowWithoutURL", {std::nullopt, T::other, false}, PolicyDecision::allow, {}},
        {"mailtoLink",
         {"mailto:desk@example.org", T::linkActivated, false},
         PolicyDecision::cancel,
         {"mailto:desk@example.org"}},
        // Other schemes could start local programs: cancelled, never handed over.
        {"fileLink", {"file:///etc/passwd", T::linkActivated, false}, PolicyDecision::cancel, {}},
        {"sshOtherHost",
         {"ssh://example.org/", T::linkActivated, true},
         PolicyDecision::cancel,
         {}},
        {"customScheme", {"steam://run/1", T::linkActivated, true}, PolicyDecision::cancel, {}},
    };
    for (const PolicyCase& c : cases) {
        world.workspace.opened.clear();
        // Each navigation follows a click of the user's in the overlay.
        world.window.userInput();
        EXPECT_EQ(world.webView.callbacks.decidePolicy(c.action), c.decision) << c.name;
        EXPECT_EQ(world.workspace.opened, c.opened) << c.name;
    }
}

TEST_F(LoadingFixture, LinksCompareHostsAsTheWebViewWritesThem) {
    using T = NavigationType;
    struct Case {
        const char* server;
        const char* url;
        NavigationType type;
        bool hasTargetFrame;
        PolicyDecision decision;
        bool opened;
    };
    // Both sides are reduced to the form a browser uses: lower case, punycode for "bücher", and
    // 127.1 or 0x7f.0.0.1 as 127.0.0.1. Ports are not compared here, so 9999 stays inside although
    // the server uses 8080. An address sent out keeps its exact text, including "|" and braces.
    const Case cases[] = {
        {"https://App.Example.com", "https://app.example.com/dashboard?pairs=BTC|ETH#/a|b",
         T::linkActivated, true, PolicyDecision::allow, false},
        {"https://bücher.example", "https://xn--bcher-kva.example/dashboard", T::linkActivated,
         true, PolicyDecision::allow, false},
        {"http://127.1:8080", "http://127.0.0.1:8080/dashboard", T::linkActivated, true,
         PolicyDecision::allow, false},
        {"http://0x7f.0.0.1:8080", "http://127.0.0.1:9999/", T::linkActivated, true,
         PolicyDecision::allow, false},
        {"http://127.0.0.1:8080", "https://example.org/a|b?c={d}#e`f", T::linkActivated, true,
         PolicyDecision::cancel, true},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/chart?pairs=BTC|ETH", T::other, false,
         PolicyDecision::cancel, true},
    };
    for (const Case& c : cases) {
        world.environment.variables["CV_SERVER"] = c.server;
        world.workspace.opened.clear();
        world.window.userInput();
        const NavigationAction action{c.url, c.type, c.hasTargetFrame};
        EXPECT_EQ(world.webView.callbacks.decidePolicy(action), c.decision) << c.url;
        EXPECT_EQ(world.workspace.opened,
                  c.opened ? std::vector<std::string>{c.url} : std::vector<std::string>{})
            << c.url;
    }
}

// The page and what it embeds may click links and open windows by script, as often as they like;
// only the user's own presses and keys in the overlay send anything to the browser, one each.
TEST_F(LoadingFixture, OnlyAPressOrKeyOfTheUserWithinASecondSendsOneNavigationOut) {
    const NavigationAction link{"https://example.org/x", NavigationType::linkActivated, true};
    const NavigationAction newWindow{"https://example.org/w", NavigationType::other, false};
    // The decision is cancel every time, whether or not the browser gets the address; the
    // difference shows in the workspace record.
    const auto navigate = [&](int times, const NavigationAction& action) {
        for (int i = 0; i < times; ++i) {
            EXPECT_EQ(world.webView.callbacks.decidePolicy(action), PolicyDecision::cancel);
        }
    };

    navigate(1000, link);
    EXPECT_TRUE(world.workspace.opened.empty()) << "no user action at all";
    EXPECT_EQ(world.log.lines.size(), 1u) << "one line for the burst";

    world.window.userInput();
    world.scheduler.advance(0.3);
    navigate(2, newWindow);
    // The act was used up by the first request, even though it was still within its validity.
    EXPECT_EQ(world.workspace.opened, std::vector<std::string>{newWindow.url.value()})
        << "the second window.open of the same click is dropped";

    world.window.userInput();
    // Just beyond the validity, so the act has expired unused.
    world.scheduler.advance(GestureGate::validity + 0.1);
    navigate(1, link);
    EXPECT_EQ(world.workspace.opened.size(), 1u) << "a press too long ago";

    world.scheduler.advance(5);
    navigate(300, link);
    // Four groups were refused but three lines appear: the refusal 0.3 seconds after the first
    // thousand still belongs to that burst, while the two later ones each follow a longer gap.
    EXPECT_EQ(world.log.lines.size(), 3u) << "one line each for two more bursts";
    EXPECT_EQ(world.workspace.opened.size(), 1u);
}

TEST_F(LoadingFixture, AServerWithoutHostNeverSendsLinksOut) {
    world.environment.variables["CV_SERVER"] = "file:///srv/overlay";
    const NavigationAction link{"https://example.org/x", NavigationType::linkActivated, true};
    // With no host to compare, no link counts as foreign, so it stays in the view and needs no act
    // of the user.
    EXPECT_EQ(world.webView.callbacks.decidePolicy(link), PolicyDecision::allow);
    EXPECT_TRUE(world.workspace.opened.empty());
}

// Application messages are forwarded only while the committed page shares the server's origin.
struct TrustFixture : LoadingFixture {
    std::vector<nlohmann::json> forwarded;

    TrustFixture() {
        // Replaces nothing the controller needs: its own messages are handled without this
        // callback, which sees the forwarded ones.
        overlay->onNativeMessage = [this](const nlohmann::json& m) { forwarded.push_back(m); };
    }

    // Sends one application message and tells whether it came through. The list is emptied first,
    // so earlier messages cannot count, and the type is one the controller does not keep for
    // itself.
    bool forwards() {
        forwarded.clear();
        world.webView.post({{"type", "alert"}, {"symbol", "BTC-USDT"}});
        return forwarded.size() == 1;
    }
};

TEST_F(TrustFixture, OnlyTheServersOriginIsTrusted) {
    struct Case {
        const char* server;
        std::optional<std::string> page;
        bool trusted;
    };
    // Scheme, host and port must agree after normalizing, while path, query and fragment are
    // ignored. A missing port equals the scheme's default, so ":443" matches plain https. Numeric
    // hosts are resolved to their dotted form: 2130706433 is 127 times 16777216 plus 1, hence
    // 127.0.0.1. A trailing dot makes a different host, and addresses without a host match
    // nothing, not even themselves.
    const Case cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/overlay?mode=expanded&pairs=BTC|ETH",
         true},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/overlay#/a|b^{}", true},
        {"http://127.0.0.1:8080/case", "http://127.0.0.1:8080/other/page", true},
        {"http://127.0.0.1:8080", "http://127.0.0.1:9999/overlay", false},
        {"http://127.0.0.1:8080", "https://127.0.0.1:8080/overlay", false},
        {"http://127.0.0.1:8080", "https://evil.example/overlay", false},
        {"http://127.0.0.1:8080", "about:blank", false},
        {"http://127.0.0.1:8080", std::nullopt, false},
        {"https://App.Example.com", "https://app.example.com/overlay?mode=compact", true},
        {"https://app.example.com:443", "https://app.example.com/overlay", true},
        {"https://app.example.com", "http://app.example.com/overlay", false},
        {"https://app.example.com", "https://app.example.com:8443/overlay", false},
        {"https://bücher.example", "https://xn--bcher-kva.example/overlay", true},
        {"https://example.com.", "https://example.com./overlay", true},
        {"https://example.com.", "https://example.com/overlay", false},
        {"http://127.1:8080", "http://127.0.0.1:8080/overlay", true},
        {"http://0x7f.0.0.1:8080", "http://127.0.0.1:8080/overlay", true},
        {"http://2130706433:8080", "http://127.0.0.1:8080/overlay", true},
        {"http://[0:0::1]:8080", "http://[::1]:8080/overlay", true},
        {"not a url", "http://127.0.0.1:8080/overlay", false},
        {"file:///srv/overlay", "file:///srv/overlay/overlay", false},
    };
    for (const Case& c : cases) {
        world.environment.variables["CV_SERVER"] = c.server;
        // The address has to be in place before the commit below, since that is when the page's
        // origin is taken.
        world.webView.url = c.page;
        world.webView.callbacks.didCommit();
        EXPECT_EQ(forwards(), c.trusted) << c.server << " " << c.page.value_or("<none>");
    }
}

TEST_F(TrustFixture, NothingIsTrustedBeforeThePageCommits) {
    // The overlay has asked for its page by now, but a requested address gives no trust.
    EXPECT_FALSE(forwards());
}

TEST_F(TrustFixture, ALoadOnItsWayChangesNothingUntilItCommits) {
    // A foreign page's navigation is redirected to the server: the view names the server before
    // the new page commits, and the foreign page's own messages stay unforwarded.
    world.webView.commit("https://evil.example/trap");
    // Only the reported address changes here; the page on screen is still the foreign one.
    world.webView.url = "http://127.0.0.1:8080/overlay?mode=expanded";
    EXPECT_FALSE(forwards());
    world.webView.callbacks.didCommit();
    EXPECT_TRUE(forwards());

    // The server's page starts a navigation that leads away: its messages still count until the
    // new page commits.
    world.webView.url = "https://evil.example/trap";
    // The reverse holds as well: judging by the reported address would lose messages from a page
    // that is still running.
    EXPECT_TRUE(forwards());
    world.webView.callbacks.didCommit();
    EXPECT_FALSE(forwards());
}

TEST_F(TrustFixture, NavigationsWithinThePageKeepTheTrust) {
    world.webView.commit("http://127.0.0.1:8080/overlay?mode=expanded");
    // pushState and fragment changes rewrite the address without a commit.
    world.webView.url = "http://127.0.0.1:8080/overlay?mode=expanded&pairs=BTC|ETH#/a|b";
    EXPECT_TRUE(forwards());
    // Finishing a load does not reopen the question either.
    world.webView.callbacks.didFinish();
    EXPECT_TRUE(forwards());
}

}  // namespace
}  // namespace Corvanta

namespace Corvanta {
namespace {

// The page's process ends: the page is gone from the view, whatever it had declared.
struct PageProcessFixture : ::testing::Test {
    Fakes::OverlayWorld world;
    std::shared_ptr<OverlayController> overlay = world.makeOverlay();

    void SetUp() override {
        // No page is committed in this fixture: a panels message is acted on regardless, unlike
        // one that is to be forwarded.
        world.webView.post(nlohmann::json{
            {"type", "panels"},
            {"rects", nlohmann::json::array(
                          {nlohmann::json{{"x", 10}, {"y", 10}, {"w", 100}, {"h", 50}}})}});
        // Without a panel to lose, the checks after the process ends would prove nothing.
        ASSERT_FALSE(overlay->glassPanels().empty());
        // The load made while building the overlay must not be taken for a restart.
        world.webView.loads.clear();
    }
    void end() { world.webView.callbacks.pageProcessEnded(); }
    // When, from now, the next load comes; none within a minute and a half.
    std::optional<double> nextLoadAfter() {
        const double start = world.scheduler.mediaTime();
        const std::size_t before = world.webView.loads.size();
        // 900 steps of 0.1 seconds make 90 seconds, longer than the slowest restart of 60. The
        // step size is also the precision of the result, which is why callers allow a deviation of
        // 0.11.
        for (int step = 0; step < 900; ++step) {
            world.scheduler.advance(0.1);
            if (world.webView.loads.size() > before) {
                return world.scheduler.mediaTime() - start;
            }
        }
        return std::nullopt;
    }
};

TEST_F(PageProcessFixture, TheWholeSheetShowsAndThePageComesBackAfterASecond) {
    end();
    EXPECT_TRUE(overlay->glassPanels().empty());
    // The panels' input areas went with the page, so presses land on the visible sheet and not on
    // the desktop behind it.
    EXPECT_EQ(world.window.inputPanels, std::nullopt) << "the whole window takes presses";
    EXPECT_FALSE(world.window.backdrops.empty()) << "the sheet stays visible";
    const auto after = nextLoadAfter();
    ASSERT_TRUE(after);
    EXPECT_NEAR(*after, 1.0, 0.11);
    EXPECT_EQ(world.webView.loads.back(), "http://127.0.0.1:8080/overlay?mode=expanded");
}

TEST_F(PageProcessFixture, APageThatKeepsEndingIsRestartedEverMoreSlowly) {
    // The delay doubles with each end, and after 32 it stops at 60 instead of reaching 64.
    const double expected[] = {1, 2, 4, 8, 16, 32, 60, 60};
    for (const double delay : expected) {
        end();
        end();  // a second report while the restart waits changes nothing
        // Returns as soon as the page is loaded again, so the next end follows at once and the
        // page never lives long enough to reset the delay.
        const auto after = nextLoadAfter();
        ASSERT_TRUE(after);
        EXPECT_NEAR(*after, delay, 0.11);
    }
    // A page that then lives for a while starts over at the first delay.
    world.scheduler.advance(OverlayController::pageRestartSettleTime + 1);
    // The page has now outlived the settle time, so this end counts as the first of a new series.
    end();
    const auto after = nextLoadAfter();
    ASSERT_TRUE(after);
    EXPECT_NEAR(*after, 1.0, 0.11);
}

TEST_F(PageProcessFixture, NoRestartOnceTheOverlayIsGone) {
    end();
    // Gives up the fixture's hold on the controller while a restart is still pending. The
    // scheduler lives on, so its task must cope with the controller being gone.
    overlay.reset();
    // Watched for 90 seconds, far beyond the one second after which the restart was due.
    EXPECT_EQ(nextLoadAfter(), std::nullopt);
}

}  // namespace
}  // namespace Corvanta
