/*
 * Opens a private X connection, selects root property changes and raw button presses on it, and
 * turns what arrives into callbacks for context changes and for presses outside the application.
 * Events enter through handle(): a property change leads to a fresh read of that property, and the
 * activation filter decides whether an event goes out. A press is first checked against our own
 * windows and their frames, then goes through the panel gate or straight to the press handlers.
 * Monitor changes come from GDK's signal instead. Without an X connection the constructor stops
 * early, and handlers are accepted but not called.
 */
#include "backend/gtk/X11Workspace.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "backend/ActivationFilter.hpp"
#include "backend/PanelPressGate.hpp"
#include "backend/gtk/CallbackBarrier.hpp"
#include "backend/gtk/Holders.hpp"
#include "backend/gtk/PrivateXConnection.hpp"

namespace Corvanta {

// The event watch and the GDK signal both keep this object's address, so it lives on the heap and
// must not move while either is connected.
struct X11Workspace::Connection {
    Connection(Clock& clock, SessionType session) : clock(clock), filter(session) {}
    Clock& clock;
    std::unique_ptr<PrivateXConnection> x;
    Display* display = nullptr;
    Window root = 0;
    int xiOpcode = -1;
    // True only once XISelectEvents has succeeded; addGlobalMouseDownMonitor() refuses handlers
    // while it is false.
    bool rawPressesSelected = false;
    Atom activeWindowAtom = 0;
    Atom currentDesktopAtom = 0;
    Atom pidAtom = 0;
    ActivationFilter filter;
    // Not owned. While null, a press on a panel is reported at once like any other.
    PanelPressGate* panelPresses = nullptr;
    Atom windowTypeAtom = 0;
    std::vector<Atom> panelWindowTypes;
    std::vector<std::function<void(double)>> mouseDownHandlers;
    std::vector<std::function<void(const ContextEvent&)>> contextHandlers;

    // Handlers run in the order they were added. One must not add another from inside its call,
    // since growing the vector would invalidate this loop.
    void emit(const ContextEvent& event) {
        for (const auto& handler : contextHandlers) {
            handler(event);
        }
    }

    // Reads the first 32-bit item of a property. The result is empty when the window is gone, the
    // property is missing or has no items, or its type differs from the one asked for, so callers
    // can tell "unreadable" from a stored 0.
    std::optional<unsigned long> cardinalProperty(Window window, Atom property, Atom type) {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        std::optional<unsigned long> value;
        int status = Success;
        // The window may be gone by the time we ask; that error is expected.
        x->withErrorsTrapped([&] {
            status = XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType,
                                        &format, &count, &remaining, &data);
        });
        // Xlib allocates a buffer even for a property with zero items, so it is held before the
        // checks, and a non-null pointer alone does not prove there is a value.
        const XData<unsigned char> held{data};
        if (status == Success && data != nullptr && format == 32 && count == 1) {
            // Xlib hands out format 32 items as unsigned long, which is 8 bytes on 64-bit Linux,
            // so the buffer must not be read as 32-bit integers.
            value = *reinterpret_cast<unsigned long*>(data);
        }
        return value;
    }

    // An unreadable property changes nothing, while a window of 0 means none is active and is
    // passed on without a pid. The pid also stays empty for a client that does not set
    // _NET_WM_PID.
    void readActiveWindow() {
        const auto window = cardinalProperty(root, activeWindowAtom, XA_WINDOW);
        if (!window) {
            return;
        }
        std::optional<int> pid;
        if (*window != 0) {
            if (auto value = cardinalProperty(*window, pidAtom, XA_CARDINAL)) {
                pid = static_cast<int>(*value);
            }
        }
        if (auto event = filter.activeWindowChanged(*window, pid)) {
            emit(*event);
        }
    }

    void readCurrentDesktop() {
        if (auto desktop = cardinalProperty(root, currentDesktopAtom, XA_CARDINAL)) {
            if (auto event = filter.currentDesktopChanged(static_cast<std::int64_t>(*desktop))) {
                emit(*event);
            }
        }
    }

    // A press over one of our own windows belongs to us: the page or a grip takes it.
    static bool pointerIsOverOurWindow() {
        // GDK returns null for a position over another program's window. The position is the
        // pointer's current one, not the one recorded with the press.
        GdkDisplay* display = gdk_display_get_default();
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        return gdk_device_get_window_at_position(pointer, nullptr, nullptr) != nullptr;
    }

    // Reads at most 16 atoms, as a window may list several types; a failed read gives an empty
    // list.
    std::vector<Atom> atomsProperty(Window window, Atom property) {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        int status = Success;
        x->withErrorsTrapped([&] {
            status = XGetWindowProperty(display, window, property, 0, 16, False, XA_ATOM,
                                        &actualType, &format, &count, &remaining, &data);
        });
        const XData<unsigned char> held{data};
        std::vector<Atom> atoms;
        if (status == Success && data != nullptr && format == 32) {
            const auto* values = reinterpret_cast<const Atom*>(data);
            atoms.assign(values, values + count);
        }
        return atoms;
    }

    bool hasPanelType(Window window) {
        for (const Atom type : atomsProperty(window, windowTypeAtom)) {
            if (std::find(panelWindowTypes.begin(), panelWindowTypes.end(), type) !=
                panelWindowTypes.end()) {
                return true;
            }
        }
        return false;
    }

    // The top-level window under the pointer, as the window manager stacks it, and the windows
    // one level below it: a window manager frames each client window, so the client's own
    // properties are on a child of the frame.
    struct UnderPointer {
        Window toplevel = None;
        bool overrideRedirect = false;
        std::vector<Window> framed;
    };

    // The window can vanish between these requests. Only a failed pointer query, or a pointer over
    // the bare root, gives no result; if a later request fails, overrideRedirect stays false or
    // framed stays empty.
    std::optional<UnderPointer> windowUnderPointer() {
        Window rootReturn = 0;
        Window child = 0;
        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        unsigned int mask = 0;
        Bool found = False;
        x->withErrorsTrapped([&] {
            found = XQueryPointer(display, root, &rootReturn, &child, &rootX, &rootY, &windowX,
                                  &windowY, &mask);
        });
        if (!found || child == None) {
            return std::nullopt;
        }
        UnderPointer under{child, false, {}};
        XWindowAttributes attributes{};
        Status read = 0;
        x->withErrorsTrapped([&] { read = XGetWindowAttributes(display, child, &attributes); });
        under.overrideRedirect = read != 0 && attributes.override_redirect;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Status listed = 0;
        x->withErrorsTrapped(
            [&] { listed = XQueryTree(display, child, &rootReturn, &parent, &children, &count); });
        const XData<Window> heldChildren{children};
        if (listed != 0 && children != nullptr) {
            under.framed.assign(children, children + count);
        }
        return under;
    }

    // A press on the frame the window manager draws around one of our windows (its title bar,
    // its border) is as much ours as a press inside the window.
    bool isOurFrame(const UnderPointer& under) {
        const auto ourPid = static_cast<unsigned long>(::getpid());
        for (const Window window : under.framed) {
            // An empty optional never equals a number, so a child without a pid does not count as
            // ours.
            if (cardinalProperty(window, pidAtom, XA_CARDINAL) == ourPid) {
                return true;
            }
        }
        return false;
    }

    // Whether the pointer is over a panel (a dock window) or a menu that some other program pops
    // up, as a panel does for its items; such menus are override-redirect windows.
    bool isPanel(const UnderPointer& under) {
        if (under.overrideRedirect || hasPanelType(under.toplevel)) {
            return true;
        }
        return std::any_of(under.framed.begin(), under.framed.end(),
                           [this](Window window) { return hasPanelType(window); });
    }

    // The time is a parameter because the gate may pass a press on later than it happened.
    void reportPress(double pressedAt) {
        for (const auto& handler : mouseDownHandlers) {
            handler(pressedAt);
        }
    }

    void handle(XEvent& event) {
        if (event.type == PropertyNotify) {
            if (event.xproperty.atom == activeWindowAtom) {
                readActiveWindow();
            } else if (event.xproperty.atom == currentDesktopAtom) {
                readCurrentDesktop();
            }
            return;
        }
        XGenericEventCookie* cookie = &event.xcookie;
        // The order matters: XGetEventData runs last, only for events of our extension, and once
        // it succeeds the data must be freed whatever the event type.
        if (cookie->type != GenericEvent || cookie->extension != xiOpcode ||
            !XGetEventData(display, cookie)) {
            return;
        }
        int button = 0;
        if (cookie->evtype == XI_RawButtonPress) {
            button = static_cast<XIRawEvent*>(cookie->data)->detail;
        }
        // The button number has been copied out by now. For other event types it is still 0, which
        // the range check below drops, just as it drops a wheel step arriving as button 4.
        XFreeEventData(display, cookie);
        // Buttons 4 to 7 are scrolling, not presses.
        if (button < 1 || button > 3 || pointerIsOverOurWindow()) {
            return;
        }
        const auto under = windowUnderPointer();
        if (under && isOurFrame(*under)) {
            return;
        }
        if (panelPresses != nullptr && under && isPanel(*under)) {
            // The callback captures this object, so the gate must not call it after the workspace
            // is gone.
            panelPresses->pressOnPanel([this](double pressedAt) { reportPress(pressedAt); });
        } else {
            reportPress(clock.mediaTime());
        }
    }
};

namespace {

// This event bypasses the activation filter, so each signal from GDK reaches the handlers.
void monitorsChanged(GdkScreen*, gpointer data) {
    guardCallback("wisseling van beeldschermen", [data] {
        static_cast<X11Workspace::Connection*>(data)->emit(
            ContextEvent{ContextEvent::Kind::screenParametersChanged, std::nullopt});
    });
}

}  // namespace

X11Workspace::X11Workspace(Clock& clock, SessionType session)
    : connection(std::make_unique<Connection>(clock, session)) {
    Connection& c = *connection;
    c.x = PrivateXConnection::open();
    if (c.x == nullptr) {
        return;
    }
    c.display = c.x->display();
    c.root = c.x->root();
    // False makes the server create an atom that does not exist yet, so the comparison in handle()
    // also works if a window manager first sets the property later.
    c.activeWindowAtom = XInternAtom(c.display, "_NET_ACTIVE_WINDOW", False);
    c.currentDesktopAtom = XInternAtom(c.display, "_NET_CURRENT_DESKTOP", False);
    c.pidAtom = XInternAtom(c.display, "_NET_WM_PID", False);
    c.windowTypeAtom = XInternAtom(c.display, "_NET_WM_WINDOW_TYPE", False);
    for (const char* type : {"_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                             "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_MENU"}) {
        c.panelWindowTypes.push_back(XInternAtom(c.display, type, False));
    }
    // Selected before the first reads below, so a change in between still arrives as an event.
    XSelectInput(c.display, c.root, PropertyChangeMask);

    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 0;
    if (XQueryExtension(c.display, "XInputExtension", &c.xiOpcode, &event, &error) &&
        XIQueryVersion(c.display, &major, &minor) == Success) {
        unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
        // Sets one bit per event type: XI_RawButtonPress is 15, so this is bit 7 of byte 1.
        XISetMask(mask, XI_RawButtonPress);
        // Master devices only, so one press is not reported again for the physical device behind
        // it.
        XIEventMask eventMask{XIAllMasterDevices, sizeof(mask), mask};
        c.rawPressesSelected = XISelectEvents(c.display, c.root, &eventMask, 1) == Success;
    }
    XSync(c.display, False);
    // Where the user is now is the baseline, not a change.
    c.readCurrentDesktop();
    // No handler can be registered yet, so whatever the filter returns for these first reads
    // reaches nobody.
    c.readActiveWindow();

    c.x->watch([&c](XEvent& event) { c.handle(event); });
    g_signal_connect(gdk_display_get_default_screen(gdk_display_get_default()), "monitors-changed",
                     G_CALLBACK(monitorsChanged), &c);
}

// The signal must be disconnected before the connection is destroyed, or GDK would call back with
// a dangling pointer. Without an X connection it was never connected.
X11Workspace::~X11Workspace() {
    if (connection->x != nullptr) {
        g_signal_handlers_disconnect_by_data(
            gdk_display_get_default_screen(gdk_display_get_default()), connection.get());
    }
}

// Keeps only the address, so the gate must live for as long as presses can arrive.
void X11Workspace::holdPanelPresses(PanelPressGate& gate) {
    connection->panelPresses = &gate;
}

// False means the handler was dropped and will never run.
bool X11Workspace::addGlobalMouseDownMonitor(std::function<void(double pressedAt)> handler) {
    if (!connection->rawPressesSelected) {
        return false;
    }
    connection->mouseDownHandlers.push_back(std::move(handler));
    return true;
}

void X11Workspace::observeContextChanges(std::function<void(const ContextEvent&)> handler) {
    connection->contextHandlers.push_back(std::move(handler));
}

void X11Workspace::openURL(const std::string& url) {
    // Asynchronous, so a slow handler start never holds up the overlay; the outcome is not ours.
    g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, nullptr, nullptr);
}

int X11Workspace::processIdentifier() const {
    return static_cast<int>(::getpid());
}

}  // namespace Corvanta
