#pragma once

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

// An application delegate over fakes, for what it does after launch: page messages, the status
// title, notifications and sounds. It builds no overlay.
struct DelegateWorld {
    CallJournal journal;
    MemoryStore store;
    FakeEnvironment environment;
    Settings settings{store, environment};
    FakeApplication application{journal};
    FakeNotificationCenter notifications{journal};
    RecordingLog log{&journal};
    ManualScheduler clock;
    FakeStatusItem statusItem;
    FakeSoundDevice sound{&clock};
    FakeLoginItems loginItems;
    FakeModalAlert alert;
    FakeWorkspace workspace;
    FakeKeyboardLayout keyboard;
    FakeHotKeyBackend hotKeys;
    PreferencesScreen preferencesScreen;
    std::shared_ptr<AppDelegate> delegate =
        std::make_shared<AppDelegate>(AppDelegate::Services{settings,
                                                            application,
                                                            notifications,
                                                            log,
                                                            {},
                                                            clock,
                                                            clock,
                                                            statusItem,
                                                            sound,
                                                            loginItems,
                                                            alert,
                                                            workspace,
                                                            keyboard,
                                                            hotKeys,
                                                            preferencesScreen.factory()});
};

}  // namespace Corvanta::Fakes
