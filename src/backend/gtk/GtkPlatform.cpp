#include "backend/gtk/GtkPlatform.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <thread>

#include "backend/HeapTrimmer.hpp"
#include "backend/PanelPressGate.hpp"
#include "backend/PortalShortcut.hpp"
#include "backend/PrivateFile.hpp"
#include "backend/SessionType.hpp"
#include "backend/gtk/CallbackBarrier.hpp"
#include "backend/gtk/DbusNotificationCenter.hpp"
#include "backend/gtk/DesktopStatusItem.hpp"
#include "backend/gtk/GdkKeyboardLayout.hpp"
#include "backend/gtk/GdkScreens.hpp"
#include "backend/gtk/GlibScheduler.hpp"
#include "backend/gtk/GtkApplicationServices.hpp"
#include "backend/gtk/GtkModalAlert.hpp"
#include "backend/gtk/GtkOverlayWindow.hpp"
#include "backend/gtk/GtkPreferencesView.hpp"
#include "backend/gtk/GtkWebView.hpp"
#include "backend/gtk/Holders.hpp"
#include "backend/gtk/JsonDefaultsStore.hpp"
#include "backend/gtk/PortalHotKeyBackend.hpp"
#include "backend/gtk/ProcessEnvironment.hpp"
#include "backend/gtk/SdlSoundDevice.hpp"
#include "backend/gtk/SwayWindowMover.hpp"
#include "backend/gtk/Syslog.hpp"
#include "backend/gtk/X11HotKeyBackend.hpp"
#include "backend/gtk/X11Workspace.hpp"
#include "backend/gtk/XdgLoginItems.hpp"

namespace Corvanta {

namespace {

// The running executable, which is the installed one when the app was installed.
std::filesystem::path executablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path("lumaro") : path;
}

// The application's well-known name on the session bus: whoever owns it is the running instance.
constexpr const char* applicationId = "nl.lumaro.Lumaro";

// How long a start waits for the session's running instance. GApplication waits for the owner
// of the name with D-Bus's default of 25 s; an owner that is stopped or too busy to answer would
// hold every new start that long.
constexpr std::chrono::seconds instanceAnswerTime{5};

// Cancels a blocking GIO call from a thread of its own once its time is up.
class Deadline {
  public:
    Deadline(GCancellable* cancellable, std::chrono::seconds time)
        : timer([this, cancellable, time] {
              std::unique_lock lock(mutex);
              if (!ended.wait_for(lock, time, [this] { return finished; })) {
                  g_cancellable_cancel(cancellable);
              }
          }) {}
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    ~Deadline() {
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        ended.notify_all();
        timer.join();
    }

  private:
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    std::thread timer;
};

// Whether someone owns the name on the session bus; unknown when the bus cannot be asked.
std::optional<bool> nameHasOwner(const char* name) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
        return std::nullopt;
    }
    const GObjectRef<GDBusConnection> held{bus};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        static_cast<int>(std::chrono::milliseconds(instanceAnswerTime).count()), nullptr, nullptr);
    if (reply == nullptr) {
        return std::nullopt;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned != FALSE;
}

// Claims the session's single instance. Without a session bus the app runs unclaimed, as
// before; a second instance then cannot find it, which is no worse than having no bus at all.
// A name whose owner does not answer is no reason to run unclaimed: that owner is the running
// instance, and a second one beside it would add a second panel item, overlay and key grab.
enum class Claim { primary, remote, unclaimed, silent };

Claim claimInstance(GApplication* application, SystemLog& log) {
    GError* error = nullptr;
    const GObjectRef<GCancellable> cancellable{g_cancellable_new()};
    bool registered = false;
    {
        const Deadline deadline(cancellable.get(), instanceAnswerTime);
        registered = g_application_register(application, cancellable.get(), &error) != FALSE;
    }
    if (registered) {
        return g_application_get_is_remote(application) ? Claim::remote : Claim::primary;
    }
    const bool noAnswer = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
                          g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
    // An error the bus sent back means there is a bus, and perhaps an owner that answered
    // strangely; without a bus there is nobody to ask.
    const bool busAnswered = error != nullptr && error->domain == G_DBUS_ERROR;
    const std::string reason = error != nullptr ? error->message : "onbekend";
    g_clear_error(&error);
    if (noAnswer || (busAnswered && nameHasOwner(applicationId).value_or(false))) {
        log.log("de draaiende instantie antwoordt niet binnen " +
                std::to_string(instanceAnswerTime.count()) + " s; deze start stopt");
        return Claim::silent;
    }
    log.log("geen sessiebus voor de enige instantie: " + reason);
    return Claim::unclaimed;
}

// What a new start can ask of the running instance, as actions of the application: the running
// instance exports them on the bus, and a new start activates one there.
struct RequestAction {
    const char* name;
    InstanceRequest request;
};
constexpr RequestAction requestActions[] = {
    {"toggle", InstanceRequest::toggle}, {"show", InstanceRequest::show},
    {"hide", InstanceRequest::hide},     {"preferences", InstanceRequest::preferences},
    {"quit", InstanceRequest::quit},
};

const char* actionName(InstanceRequest request) {
    for (const RequestAction& action : requestActions) {
        if (action.request == request) {
            return action.name;
        }
    }
    return requestActions[0].name;
}

// Every process adds them before it claims the instance: the first exports them from then on,
// and a later one finds them there when it asks.
void addRequestActions(GApplication* application) {
    for (const RequestAction& action : requestActions) {
        const GObjectRef<GSimpleAction> simple{g_simple_action_new(action.name, nullptr)};
        g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(simple.get()));
    }
}

}  // namespace

struct GtkPlatform::Parts {
    Syslog log;
    ProcessEnvironment environment;
    JsonDefaultsStore store{JsonDefaultsStore::standardPath(environment), log};
    GlibScheduler scheduler;
    GdkScreens screens{sessionTypeOf(environment)};
    GtkEditingTarget editing;
    GtkApplicationServices application{editing, scheduler};
    DbusNotificationCenter notifications{log, scheduler};
    std::optional<SwayWindowMover> swayMover{SwayWindowMover::forSession(environment, log)};
    GtkOverlayWindow overlayWindow;
    X11Workspace workspace{scheduler, sessionTypeOf(environment)};
    PanelPressGate panelPresses{scheduler, scheduler};
    // Before the view that tells it of the page's messages, so that it outlives the view.
    HeapTrimmer heapTrimmer{scheduler, scheduler};
    GtkWebView webView{overlayWindow, editing, environment, log};
    DesktopStatusItem statusItem{log};
    SdlSoundDevice sound{SdlSoundDevice::standardSoundDirectories(environment),
                         SdlSoundDevice::standardPlayingBytes, &log};
    XdgLoginItems loginItems{XdgLoginItems::standardPath(environment), executablePath()};
    GtkModalAlert alert;
    PosixPrivateFiles files;
    GdkKeyboardLayout keyboard{scheduler};
    X11HotKeyBackend hotKeys;
    PortalHotKeyBackend portalHotKeys{log, hotKeys};
    GObjectRef<GApplication> instance;
    std::function<void()> startedAgain;
    std::function<void(InstanceRequest)> requested;
};

GtkPlatform::GtkPlatform() : parts(std::make_unique<Parts>()) {
    // The main menu's editing keys work in the overlay after its own key equivalents.
    parts->application.attachWindow(parts->overlayWindow.gtkWindow());
    // sway centres the overlay whatever position it asks for; its IPC moves it where it belongs.
    if (parts->swayMover) {
        parts->overlayWindow.keepPositionWith(
            [mover = &*parts->swayMover](unsigned long window, int x, int y) {
                return mover->move(window, x, y);
            });
    }
    parts->workspace.holdPanelPresses(parts->panelPresses);
    // A press on the panel that used our item is the item's, not a press outside the app. The
    // gate outlives the item, which is declared after it.
    parts->statusItem.setInteractionObserver([gate = &parts->panelPresses] { gate->itemUsed(); });
    // What a burst of page messages made the heap grow by goes back to the system once it is over.
    parts->webView.setMessageObserver([trimmer = &parts->heapTrimmer] { trimmer->noteMessage(); });
}
GtkPlatform::~GtkPlatform() = default;

void GtkPlatform::takeToolkitOptions(int& argc, char**& argv) {
    // Placing, stacking and shaping our own windows needs X11; under Wayland this is XWayland.
    gdk_set_allowed_backends("x11");
    gtk_parse_args(&argc, &argv);
}

std::unique_ptr<GtkPlatform> GtkPlatform::create(int& argc, char**& argv,
                                                 std::optional<InstanceRequest> request,
                                                 StartRefused& refused) {
    gdk_set_allowed_backends("x11");
    Syslog log;
    // Before anything is built: a second instance would add a second panel item, overlay and
    // key grab. It hands its request to the running one instead; without one it asks it to
    // toggle its overlay, as a click on the item does. That needs the bus, not a display.
    GObjectRef<GApplication> instance{
        g_application_new(applicationId, G_APPLICATION_DEFAULT_FLAGS)};
    addRequestActions(instance.get());
    const Claim claim = claimInstance(instance.get(), log);
    if (claim == Claim::silent) {
        refused = StartRefused::runningInstanceSilent;
        return nullptr;
    }
    if (claim == Claim::remote) {
        if (request) {
            g_action_group_activate_action(G_ACTION_GROUP(instance.get()), actionName(*request),
                                           nullptr);
        } else {
            g_application_activate(instance.get());
        }
        if (GDBusConnection* bus = g_application_get_dbus_connection(instance.get())) {
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        }
        refused = StartRefused::alreadyRunning;
        return nullptr;
    }
    if (request == InstanceRequest::quit) {
        // Without a bus GApplication registers as the first instance all the same; whether
        // another runs cannot be known then, so that is no success.
        const bool asked = g_application_get_dbus_connection(instance.get()) != nullptr;
        if (claim == Claim::primary && !asked) {
            log.log("geen sessiebus om de draaiende instantie te bereiken");
        }
        refused = claim == Claim::primary && asked ? StartRefused::nothingToQuit
                                                   : StartRefused::noSessionBus;
        return nullptr;
    }
    if (!gtk_init_check(&argc, &argv)) {
        log.log("geen X-beeldscherm te openen (is DISPLAY gezet?)");
        refused = StartRefused::noDisplay;
        return nullptr;
    }
    auto platform = std::unique_ptr<GtkPlatform>(new GtkPlatform());
    g_signal_connect(instance.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                         guardCallback("nieuwe start", [data] {
                             auto* parts = static_cast<Parts*>(data);
                             // A launcher in a dock was pressed to start us again; that press
                             // is not one outside the app that should close what it opens.
                             parts->panelPresses.itemUsed();
                             auto& handler = parts->startedAgain;
                             if (handler) {
                                 handler();
                             }
                         });
                     }),
                     platform->parts.get());
    for (const RequestAction& action : requestActions) {
        GAction* exported = g_action_map_lookup_action(G_ACTION_MAP(instance.get()), action.name);
        g_signal_connect(exported, "activate",
                         G_CALLBACK(+[](GSimpleAction* simple, GVariant*, gpointer data) {
                             guardCallback("opdracht van een nieuwe start", [simple, data] {
                                 auto* parts = static_cast<Parts*>(data);
                                 // As with a plain new start: the press on a launcher's action is
                                 // the app's.
                                 parts->panelPresses.itemUsed();
                                 const std::string name = g_action_get_name(G_ACTION(simple));
                                 for (const RequestAction& known : requestActions) {
                                     if (name == known.name && parts->requested) {
                                         parts->requested(known.request);
                                     }
                                 }
                             });
                         }),
                         platform->parts.get());
    }
    platform->parts->instance = std::move(instance);
    return platform;
}

void GtkPlatform::onStartedAgain(std::function<void()> handler) {
    parts->startedAgain = std::move(handler);
}

void GtkPlatform::onRequest(std::function<void(InstanceRequest)> handler) {
    parts->requested = std::move(handler);
}

KeyValueStore& GtkPlatform::store() {
    return parts->store;
}
const Environment& GtkPlatform::environment() {
    return parts->environment;
}
SystemLog& GtkPlatform::log() {
    return parts->log;
}
Clock& GtkPlatform::clock() {
    return parts->scheduler;
}
Scheduler& GtkPlatform::scheduler() {
    return parts->scheduler;
}
Screens& GtkPlatform::screens() {
    return parts->screens;
}
Application& GtkPlatform::application() {
    return parts->application;
}
NotificationCenter& GtkPlatform::notifications() {
    return parts->notifications;
}
PanelWindow& GtkPlatform::overlayWindow() {
    return parts->overlayWindow;
}
EditingTarget& GtkPlatform::editing() {
    return parts->editing;
}
Workspace& GtkPlatform::workspace() {
    return parts->workspace;
}
WebView& GtkPlatform::webView() {
    return parts->webView;
}
StatusItem& GtkPlatform::statusItem() {
    return parts->statusItem;
}
SoundDevice& GtkPlatform::sound() {
    return parts->sound;
}

LoginItems& GtkPlatform::loginItems() {
    return parts->loginItems;
}
PrivateFiles& GtkPlatform::files() {
    return parts->files;
}
ModalAlert& GtkPlatform::alert() {
    return parts->alert;
}
KeyboardLayout& GtkPlatform::keyboard() {
    return parts->keyboard;
}
HotKeyBackend& GtkPlatform::hotKeys() {
    // On a Wayland session the desktop's shortcut service takes the key, the X11 grab behind it.
    if (PortalShortcut::route(parts->environment) == PortalShortcut::Route::portal) {
        return parts->portalHotKeys;
    }
    return parts->hotKeys;
}

std::unique_ptr<PreferencesView> GtkPlatform::makePreferencesView() {
    auto view = std::make_unique<GtkPreferencesView>();
    parts->application.attachWindow(view->gtkWindow());
    return view;
}

void GtkPlatform::run(std::function<void()> launched) {
    static constexpr auto quit = [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    };
    // Only the ending signals: JavaScriptCore owns SIGUSR1 for its garbage collector.
    g_unix_signal_add(SIGTERM, quit, nullptr);
    g_unix_signal_add(SIGINT, quit, nullptr);

    parts->scheduler.after(
        0, [launched = std::move(launched)] { guardCallback("opstarten", launched); });
    gtk_main();
}

}  // namespace Corvanta
