/*
 * Opens a second connection to the X server that GDK uses, catches request errors on it, and feeds
 * its events to a handler from the GLib main loop. Requests whose errors matter go between
 * beginTrap and endTrap, which returns the first error code or Success.
 */
#include "backend/gtk/PrivateXConnection.hpp"

#include <gdk/gdkx.h>
#include <glib-unix.h>

#include "backend/gtk/CallbackBarrier.hpp"

namespace Corvanta {

namespace {

// Xlib has one error handler for the whole process, so the trap is one too; traps never nest,
// since everything runs on the main thread and no trapped request calls back into our code.
Display* trappedDisplay = nullptr;
int trappedError = Success;

// Keeps the first error, since later ones often just follow from it.
int recordError(Display* display, XErrorEvent* error) {
    if (display == trappedDisplay && trappedError == Success) {
        trappedError = error->error_code;
    }
    return 0;
}

}  // namespace

std::unique_ptr<PrivateXConnection> PrivateXConnection::open() {
    GdkDisplay* gdkDisplay = gdk_display_get_default();
    if (gdkDisplay == nullptr || !GDK_IS_X11_DISPLAY(gdkDisplay)) {
        return nullptr;
    }
    Display* display = XOpenDisplay(gdk_display_get_name(gdkDisplay));
    if (display == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<PrivateXConnection>(new PrivateXConnection(display));
}

PrivateXConnection::PrivateXConnection(Display* display) : connection(display) {}

PrivateXConnection::~PrivateXConnection() {
    // The source holds a bare pointer to this object and must not outlive it.
    if (watchSource != 0) {
        g_source_remove(watchSource);
    }
}

void PrivateXConnection::beginTrap() {
    trappedDisplay = connection.get();
    trappedError = Success;
    previousHandler = XSetErrorHandler(recordError);
}

int PrivateXConnection::endTrap() {
    // Errors arrive asynchronously; waiting for the server brings them in while recordError is
    // still installed.
    XSync(connection.get(), False);
    XSetErrorHandler(previousHandler);
    trappedDisplay = nullptr;
    return trappedError;
}

void PrivateXConnection::watch(std::function<void(XEvent&)> handler) {
    eventHandler = std::move(handler);
    // The existing source calls whichever handler is stored, so one is enough.
    if (watchSource != 0) {
        return;
    }
    watchSource = g_unix_fd_add(
        ConnectionNumber(connection.get()), G_IO_IN,
        [](gint, GIOCondition, gpointer data) -> gboolean {
            static_cast<PrivateXConnection*>(data)->drain();
            return G_SOURCE_CONTINUE;
        },
        this);
}

void PrivateXConnection::drain() {
    // One read can queue several events inside Xlib; the descriptor would not wake us again for
    // those left behind.
    while (XPending(connection.get()) > 0) {
        XEvent event;
        XNextEvent(connection.get(), &event);
        guardCallback("afhandeling van een X-gebeurtenis", [&] { eventHandler(event); });
    }
}

}  // namespace Corvanta
