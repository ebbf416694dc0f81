/*
 * Wires the fakes into one world from which a test builds its overlay. The constructor sets the
 * starting state, services() hands the parts over and makeOverlay() creates the controller from
 * them. Tests then steer it through the same members, mainly by advancing the scheduler.
 */
#pragma once

#include <memory>

#include "app/EditingMenu.hpp"
#include "fakes/FakeEnvironment.hpp"
#include "fakes/FakePanelWindow.hpp"
#include "fakes/FakeScreens.hpp"
#include "fakes/FakeWebView.hpp"
#include "fakes/ManualScheduler.hpp"
#include "fakes/MemoryFiles.hpp"
#include "fakes/MemoryStore.hpp"
#include "fakes/Recorders.hpp"
#include "overlay/OverlayController.hpp"

namespace Corvanta::Fakes {

// Everything an overlay controller needs, faked, with one 1440 × 900 display whose visible frame
// leaves 25 points for the panel bar at the top.
struct OverlayWorld {
    MemoryStore store;
    FakeEnvironment environment;
    // Declared after the store and environment, as members are built in this order.
    Settings settings{store, environment};
    FakeScreens screens;
    ManualScheduler scheduler;
    FakePanelWindow window;
    FakeEditingTarget editing;
    FakeWorkspace workspace;
    FakeWebView webView;
    RecordingLog log;
    MemoryFiles files;

    OverlayWorld() {
        screens.displays = {makeScreen(makeRect(0, 0, 1440, 900), "UUID-A", "Display A")};
        screens.pointer = {700, 500};
        environment.variables["CV_SERVER"] = "http://127.0.0.1:8080";
        webView.url = "http://127.0.0.1:8080/overlay?mode=expanded";
        // Points into this object, so a copied world would still read the first one's clock.
        workspace.clock = &scheduler;
    }

    OverlayController::Services services() {
        // The scheduler goes in twice, as clock and as scheduler, so one advance moves both.
        return {settings, environment, screens, scheduler, scheduler, window,
                editing,  workspace,   webView, log,       files,     editingMenu()};
    }

    std::shared_ptr<OverlayController> makeOverlay() {
        return OverlayController::create(services());
    }
};

}  // namespace Corvanta::Fakes
