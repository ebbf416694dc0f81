#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/TrayChoice.hpp"

namespace Corvanta {
namespace {

using P = TrayPresentation;

enum class Report { watcherUp, watcherGone, refused, trayUp, trayGone };

TrayPresentation apply(TrayChoice& choice, Report report) {
    switch (report) {
        case Report::watcherUp:
            return choice.watcherAppeared();
        case Report::watcherGone:
            return choice.watcherVanished();
        case Report::refused:
            return choice.registrationRefused();
        case Report::trayUp:
            return choice.trayAppeared();
        case Report::trayGone:
            return choice.trayVanished();
    }
    return choice.current();
}

// Each case is a session's story: the reports in order, and the choice after each of them.
TEST(TrayChoice, ShowsTheItemInOneTrayAtATimeAsTheSessionChanges) {
    using R = Report;
    struct Case {
        const char* what;
        std::vector<std::pair<Report, TrayPresentation>> steps;
    };
    const Case cases[] = {
        {"a panel with a watcher", {{R::watcherUp, P::statusNotifier}}},
        {"an XEmbed tray, the bus says no watcher after the tray was seen",
         {{R::trayUp, P::none}, {R::watcherGone, P::xembed}}},
        {"no watcher first, then the tray", {{R::watcherGone, P::none}, {R::trayUp, P::xembed}}},
        {"a panel that is both prefers the watcher",
         {{R::trayUp, P::none}, {R::watcherUp, P::statusNotifier}}},
        {"a watcher starting later takes the item from the tray",
         {{R::trayUp, P::none},
          {R::watcherGone, P::xembed},
          {R::watcherUp, P::statusNotifier},
          {R::watcherGone, P::xembed}}},
        {"the tray going while the watcher is there changes nothing",
         {{R::trayUp, P::none},
          {R::watcherUp, P::statusNotifier},
          {R::trayGone, P::statusNotifier},
          {R::watcherGone, P::none}}},
        {"a tray that restarts gets the icon back",
         {{R::watcherGone, P::none},
          {R::trayUp, P::xembed},
          {R::trayGone, P::none},
          {R::trayUp, P::xembed}}},
        {"a watcher that refuses the item leaves it in the tray",
         {{R::trayUp, P::none},
          {R::watcherUp, P::statusNotifier},
          {R::refused, P::xembed},
          {R::watcherUp, P::statusNotifier}}},
        {"a refusal with no tray shows nothing",
         {{R::watcherUp, P::statusNotifier}, {R::refused, P::none}}},
        {"a late refusal from a watcher that is gone changes nothing",
         {{R::trayUp, P::none}, {R::watcherGone, P::xembed}, {R::refused, P::xembed}}},
    };
    for (const Case& c : cases) {
        TrayChoice choice;
        EXPECT_EQ(choice.current(), P::none) << c.what;
        int step = 0;
        for (const auto& [report, expected] : c.steps) {
            EXPECT_EQ(apply(choice, report), expected) << c.what << ", step " << step;
            EXPECT_EQ(choice.current(), expected) << c.what << ", step " << step;
            ++step;
        }
    }
}

}  // namespace
}  // namespace Corvanta
