#include "platform/gtk/GtkPlatform.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "platform/PanelPressGate.hpp"
#include "platform/gtk/CallbackBarrier.hpp"
#include "platform/gtk/DbusNotificationCenter.hpp"
#include "platform/gtk/GdkKeyboardLayout.hpp"
#include "platform/gtk/GdkScreens.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/gtk/GtkApplicationServices.hpp"
#include "platform/gtk/GtkModalAlert.hpp"
#include "platform/gtk/GtkOverlayWindow.hpp"
#include "platform/gtk/GtkPreferencesView.hpp"
#include "platform/gtk/GtkWebView.hpp"
#include "platform/gtk/Holders.hpp"
#include "platform/gtk/JsonDefaultsStore.hpp"
#include "platform/gtk/ProcessEnvironment.hpp"
#include "platform/gtk/SdlSoundDevice.hpp"
#include "platform/gtk/SniStatusItem.hpp"
#include "platform/gtk/Syslog.hpp"
#include "platform/gtk/X11HotKeyBackend.hpp"
#include "platform/gtk/X11Workspace.hpp"
#include "platform/gtk/XdgLoginItems.hpp"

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

// Claims the session's single instance. Without a session bus the app runs unclaimed, as
// before; a second instance then cannot find it, which is no worse than having no bus at all.
enum class Claim { primary, remote, unclaimed };

Claim claimInstance(GApplication* application, SystemLog& log) {
    GError* error = nullptr;
    if (!g_application_register(application, nullptr, &error)) {
        log.log(std::string("Lumaro: geen sessiebus voor de enige instantie: ") +
                (error != nullptr ? error->message : "onbekend"));
        g_clear_error(&error);
        return Claim::unclaimed;
    }
    return g_application_get_is_remote(application) ? Claim::remote : Claim::primary;
}

}  // namespace

struct GtkPlatform::Parts {
    Syslog log;
    ProcessEnvironment environment;
    JsonDefaultsStore store{JsonDefaultsStore::standardPath(environment), log};
    GlibScheduler scheduler;
    GdkScreens screens;
    GtkEditingTarget editing;
    GtkApplicationServices application{editing};
    DbusNotificationCenter notifications{log};
    GtkOverlayWindow overlayWindow;
    X11Workspace workspace;
    PanelPressGate panelPresses{scheduler, scheduler};
    GtkWebView webView{overlayWindow, editing, environment};
    SniStatusItem statusItem{log};
    SdlSoundDevice sound{SdlSoundDevice::standardSoundDirectories(environment)};
    XdgLoginItems loginItems{XdgLoginItems::standardPath(environment), executablePath()};
    GtkModalAlert alert;
    GdkKeyboardLayout keyboard;
    X11HotKeyBackend hotKeys;
    GObjectRef<GApplication> instance;
    std::function<void()> startedAgain;
};

GtkPlatform::GtkPlatform() : parts(std::make_unique<Parts>()) {
    // The main menu's editing keys work in the overlay after its own key equivalents.
    parts->application.attachWindow(parts->overlayWindow.gtkWindow());
    parts->workspace.holdPanelPresses(parts->panelPresses);
    // A press on the panel that used our item is the item's, not a press outside the app. The
    // gate outlives the item, which is declared after it.
    parts->statusItem.setInteractionObserver([gate = &parts->panelPresses] { gate->itemUsed(); });
}
GtkPlatform::~GtkPlatform() = default;

std::unique_ptr<GtkPlatform> GtkPlatform::create(int& argc, char**& argv, StartRefused& refused) {
    // Placing, stacking and shaping our own windows needs X11; under Wayland this is XWayland.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv)) {
        Syslog().log("Lumaro: geen X-beeldscherm te openen (is DISPLAY gezet?)");
        refused = StartRefused::noDisplay;
        return nullptr;
    }
    // Before anything is built: a second instance would add a second panel item, overlay and
    // key grab. It asks the running one to show itself instead.
    GObjectRef<GApplication> instance{
        g_application_new(applicationId, G_APPLICATION_DEFAULT_FLAGS)};
    Syslog log;
    if (claimInstance(instance.get(), log) == Claim::remote) {
        g_application_activate(instance.get());
        if (GDBusConnection* bus = g_application_get_dbus_connection(instance.get())) {
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        }
        refused = StartRefused::alreadyRunning;
        return nullptr;
    }
    auto platform = std::unique_ptr<GtkPlatform>(new GtkPlatform());
    g_signal_connect(instance.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                         guardCallback("nieuwe start", [data] {
                             auto& handler = static_cast<Parts*>(data)->startedAgain;
                             if (handler) {
                                 handler();
                             }
                         });
                     }),
                     platform->parts.get());
    platform->parts->instance = std::move(instance);
    return platform;
}

void GtkPlatform::onStartedAgain(std::function<void()> handler) {
    parts->startedAgain = std::move(handler);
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
ModalAlert& GtkPlatform::alert() {
    return parts->alert;
}
KeyboardLayout& GtkPlatform::keyboard() {
    return parts->keyboard;
}
HotKeyBackend& GtkPlatform::hotKeys() {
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

    auto* pending = new std::function<void()>(std::move(launched));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto& work = *static_cast<std::function<void()>*>(data);
            guardCallback("opstarten", work);
            return G_SOURCE_REMOVE;
        },
        pending, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    gtk_main();
}

}  // namespace Corvanta
