#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/Application.hpp"
#include "platform/Clock.hpp"
#include "platform/Environment.hpp"
#include "platform/HotKeyBackend.hpp"
#include "platform/InstanceRequest.hpp"
#include "platform/KeyValueStore.hpp"
#include "platform/KeyboardLayout.hpp"
#include "platform/LoginItems.hpp"
#include "platform/ModalAlert.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/PanelWindow.hpp"
#include "platform/PreferencesView.hpp"
#include "platform/PrivateFiles.hpp"
#include "platform/Screens.hpp"
#include "platform/SoundDevice.hpp"
#include "platform/StatusItem.hpp"
#include "platform/SystemLog.hpp"
#include "platform/WebView.hpp"
#include "platform/Workspace.hpp"

namespace Corvanta {

// The Linux desktop behind every seam: GTK's main loop on X11, the settings file, the session
// bus and the system log. main() creates one and hands its parts to the application.
class GtkPlatform {
  public:
    // How a start ends before the main loop runs.
    // `runningInstanceSilent`: the session's instance name has an owner that did not answer in
    // time (it is stopped or wedged); this start must not become a second instance beside it.
    // `nothingToQuit`: the start was to end the running instance, and none runs.
    // `noSessionBus`: the start was to end the running instance, and there is no bus to reach it.
    enum class StartRefused {
        noDisplay,
        alreadyRunning,
        runningInstanceSilent,
        nothingToQuit,
        noSessionBus,
    };

    // Takes the toolkit's own options (--display, --g-fatal-warnings ...) out of the arguments,
    // opening no display and no bus. A malformed one stays, for the caller to refuse.
    static void takeToolkitOptions(int& argc, char**& argv);

    // No platform when the application already runs in this session, which has then been handed
    // `request` (without one, asked to toggle its overlay), when the running instance does not
    // answer, when no X display can be opened (the reasons have gone to the log), or when
    // `request` is `quit` and this start would have become the first instance.
    static std::unique_ptr<GtkPlatform> create(int& argc, char**& argv,
                                               std::optional<InstanceRequest> request,
                                               StartRefused& refused);
    ~GtkPlatform();

    KeyValueStore& store();
    const Environment& environment();
    SystemLog& log();
    Clock& clock();
    Scheduler& scheduler();
    Screens& screens();
    Application& application();
    NotificationCenter& notifications();
    PanelWindow& overlayWindow();
    EditingTarget& editing();
    Workspace& workspace();
    WebView& webView();
    StatusItem& statusItem();
    SoundDevice& sound();
    LoginItems& loginItems();
    PrivateFiles& files();
    ModalAlert& alert();
    KeyboardLayout& keyboard();
    HotKeyBackend& hotKeys();
    // A new preferences window, hidden, whose key presses pass the application's interceptor and
    // menu keys first. It must go before the platform does.
    std::unique_ptr<PreferencesView> makePreferencesView();

    // Runs the main loop until the application quits or the process is asked to end (SIGTERM,
    // SIGINT); `launched` runs once, from the loop, when it has started.
    void run(std::function<void()> launched);
    // `handler` runs on the main loop each time the application is started again in this session.
    void onStartedAgain(std::function<void()> handler);
    // `handler` runs on the main loop for each request a new start in this session hands over.
    void onRequest(std::function<void(InstanceRequest)> handler);

  private:
    GtkPlatform();
    struct Parts;
    std::unique_ptr<Parts> parts;
};

}  // namespace Corvanta
