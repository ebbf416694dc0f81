#pragma once

#include <functional>
#include <memory>

#include "app/AppDelegate.hpp"
#include "fakes/FakeDesktop.hpp"
#include "fakes/FakeEnvironment.hpp"
#include "fakes/FakeHotKeyBackend.hpp"
#include "fakes/FakePanelWindow.hpp"
#include "fakes/FakePreferencesView.hpp"
#include "fakes/FakeSoundDevice.hpp"
#include "fakes/FakeStatusItem.hpp"
#include "fakes/ManualScheduler.hpp"
#include "fakes/MemoryStore.hpp"
#include "fakes/Recorders.hpp"

namespace Corvanta::Fakes {

// The fakes only the application delegate works through, and the one place its services are
// put together. The settings, the clock, the workspace and the overlay come from the world the
// test builds around it: a world of its own, or an overlay's.
struct DelegateFakes {
    explicit DelegateFakes(const Clock* soundClock = nullptr) : sound(soundClock) {}

    CallJournal journal;
    FakeApplication application{journal};
    FakeNotificationCenter notifications{journal};
    RecordingLog log{&journal};
    FakeStatusItem statusItem;
    FakeSoundDevice sound;
    FakeLoginItems loginItems;
    FakeModalAlert alert;
    FakeKeyboardLayout keyboard;
    FakeHotKeyBackend hotKeys;
    PreferencesScreen preferencesScreen;
    // Where notifications go; a test may put its own witness here before building.
    NotificationCenter* notificationCenter = &notifications;

    AppDelegate::Services services(
        Settings& settings, ManualScheduler& clock, Workspace& workspace,
        std::function<std::shared_ptr<OverlayController>()> makeOverlay = {}) {
        return {settings,
                application,
                *notificationCenter,
                log,
                std::move(makeOverlay),
                clock,
                clock,
                statusItem,
                sound,
                loginItems,
                alert,
                workspace,
                keyboard,
                hotKeys,
                preferencesScreen.factory()};
    }
};

// The clock a delegate world's sound device plays by, built before the fakes that use it.
struct DelegateClock {
    ManualScheduler clock;
};

// An application delegate over fakes, for what it does after launch: page messages, the status
// title, notifications and sounds. It builds no overlay.
struct DelegateWorld : DelegateClock, DelegateFakes {
    DelegateWorld() : DelegateFakes(&clock) {}

    MemoryStore store;
    FakeEnvironment environment;
    Settings settings{store, environment};
    FakeWorkspace workspace;

    std::shared_ptr<AppDelegate> makeDelegate() {
        return std::make_shared<AppDelegate>(services(settings, clock, workspace));
    }

    std::shared_ptr<AppDelegate> delegate = makeDelegate();
};

}  // namespace Corvanta::Fakes
