#include "platform/gtk/GtkPlatform.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "platform/gtk/CallbackBarrier.hpp"
#include "platform/gtk/DbusNotificationCenter.hpp"
#include "platform/gtk/GdkKeyboardLayout.hpp"
#include "platform/gtk/GdkScreens.hpp"
#include "platform/gtk/GlibScheduler.hpp"
#include "platform/gtk/GtkApplicationServices.hpp"
#include "platform/gtk/GtkModalAlert.hpp"
#include "platform/gtk/GtkOverlayWindow.hpp"
#include "platform/gtk/GtkWebView.hpp"
#include "platform/gtk/JsonDefaultsStore.hpp"
#include "platform/gtk/ProcessEnvironment.hpp"
#include "platform/gtk/SdlSoundDevice.hpp"
#include "platform/gtk/SniStatusItem.hpp"
#include "platform/gtk/Syslog.hpp"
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
    GtkWebView webView{overlayWindow, editing, environment};
    SniStatusItem statusItem{log};
    SdlSoundDevice sound{SdlSoundDevice::standardSoundDirectories(environment)};
    XdgLoginItems loginItems{XdgLoginItems::standardPath(environment), executablePath()};
    GtkModalAlert alert;
    GdkKeyboardLayout keyboard;
};

GtkPlatform::GtkPlatform() : parts(std::make_unique<Parts>()) {
    // The main menu's editing keys work in the overlay after its own key equivalents.
    parts->application.attachWindow(parts->overlayWindow.gtkWindow());
}
GtkPlatform::~GtkPlatform() = default;

std::unique_ptr<GtkPlatform> GtkPlatform::create(int& argc, char**& argv) {
    // Placing, stacking and shaping our own windows needs X11; under Wayland this is XWayland.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv)) {
        Syslog().log("Lumaro: geen X-beeldscherm te openen (is DISPLAY gezet?)");
        return nullptr;
    }
    return std::unique_ptr<GtkPlatform>(new GtkPlatform());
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
