/*
 * Reads monitors, the pointer and the active window in root coordinates and converts them to
 * points measured from the primary monitor. Each query fetches the primary rectangle afresh and
 * hands it to rectFromRoot or pointFromRoot, so a changed layout needs no notification. For
 * monitors, describe adds an identity from the EDID and a name. Requests about outputs or windows
 * that can vanish run inside GDK error traps, because an untrapped X error ends the process.
 */
#include "backend/gtk/GdkScreens.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>

#include "backend/Edid.hpp"
#include "backend/gtk/Holders.hpp"

namespace Corvanta {

namespace {

Rect rootRect(const GdkRectangle& r) {
    return makeRect(r.x, r.y, r.width, r.height);
}

// Both primaryRootRect and mainScreen choose through this, so the main screen and the origin of
// the coordinates belong to the same monitor even when none is marked primary.
GdkMonitor* primaryMonitor(GdkDisplay* display) {
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    if (primary == nullptr && gdk_display_get_n_monitors(display) > 0) {
        primary = gdk_display_get_monitor(display, 0);
    }
    return primary;
}

Rect primaryRootRect(GdkDisplay* display) {
    GdkMonitor* primary = primaryMonitor(display);
    if (primary == nullptr) {
        return {};
    }
    GdkRectangle geometry;
    gdk_monitor_get_geometry(primary, &geometry);
    return rootRect(geometry);
}

// None for a monitor of another GDK backend; describe then skips the EDID and the connector name.
RROutput outputOf(GdkMonitor* monitor) {
    if (!GDK_IS_X11_MONITOR(monitor)) {
        return None;
    }
    return static_cast<RROutput>(gdk_x11_monitor_get_output(monitor));
}

std::optional<Bytes> edidOf(Display* xdisplay, RROutput output) {
    // True asks only for an existing atom: None means nobody on this server has named the
    // property, so no output can carry it.
    const Atom edidAtom = XInternAtom(xdisplay, RR_PROPERTY_RANDR_EDID, True);
    if (edidAtom == None) {
        return std::nullopt;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    gdk_x11_display_error_trap_push(gdk_x11_lookup_xdisplay(xdisplay));
    // The length counts 32-bit units: 256 of them allow 1024 bytes, an EDID of eight 128-byte
    // blocks. An output that has gone since GDK listed it raises an X error, which the trap
    // absorbs.
    const int status =
        XRRGetOutputProperty(xdisplay, output, edidAtom, 0, 256, False, False, AnyPropertyType,
                             &type, &format, &count, &remaining, &data);
    gdk_x11_display_error_trap_pop_ignored(gdk_x11_lookup_xdisplay(xdisplay));
    const XData<unsigned char> held{data};
    std::optional<Bytes> edid;
    // Only in format 8 is count a number of bytes, as the copy below takes it to be.
    if (status == Success && data != nullptr && format == 8 && type == XA_INTEGER && count > 0) {
        edid = Bytes(data, data + count);
    }
    return edid;
}

std::string outputName(Display* xdisplay, RROutput output) {
    std::string name;
    // The Current variant returns what the server already knows, without probing the hardware for
    // changes, which can be slow.
    const XRRScreenResourcesHolder resources{
        XRRGetScreenResourcesCurrent(xdisplay, DefaultRootWindow(xdisplay))};
    if (resources == nullptr) {
        return name;
    }
    gdk_x11_display_error_trap_push(gdk_x11_lookup_xdisplay(xdisplay));
    const XRROutputInfoHolder info{XRRGetOutputInfo(xdisplay, resources.get(), output)};
    gdk_x11_display_error_trap_pop_ignored(gdk_x11_lookup_xdisplay(xdisplay));
    if (info != nullptr) {
        name.assign(info->name, static_cast<std::size_t>(info->nameLen));
    }
    return name;
}

// The index counts from zero and serves only the fallback name: index 2 becomes "Beeldscherm 3".
// The uuid keeps its default when no EDID can be read.
Screen describe(GdkDisplay* display, GdkMonitor* monitor, int index, const Rect& primaryRoot) {
    GdkRectangle geometry;
    GdkRectangle workarea;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &workarea);

    Screen screen;
    screen.frame =
        rectFromRoot(geometry.x, geometry.y, geometry.width, geometry.height, primaryRoot);
    screen.visibleFrame =
        rectFromRoot(workarea.x, workarea.y, workarea.width, workarea.height, primaryRoot);

    std::string connector;
    if (GDK_IS_X11_DISPLAY(display)) {
        Display* xdisplay = gdk_x11_display_get_xdisplay(display);
        const RROutput output = outputOf(monitor);
        if (output != None) {
            if (auto edid = edidOf(xdisplay, output)) {
                screen.uuid = displayUUIDFromEdid(*edid);
            }
            connector = outputName(xdisplay, output);
        }
    }
    // The name is the identifier when the hardware cannot be read, so it must never be empty.
    if (const char* model = gdk_monitor_get_model(monitor); model != nullptr && model[0] != '\0') {
        screen.localizedName = model;
    } else if (!connector.empty()) {
        screen.localizedName = connector;
    } else {
        screen.localizedName = "Beeldscherm " + std::to_string(index + 1);
    }
    return screen;
}

}  // namespace

Rect primaryMonitorRootRect() {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr ? primaryRootRect(display) : Rect{};
}

// The height is subtracted because a root y names the top edge and the result's origin is the
// lower one. With a 1920 by 1080 primary at (1920, 0), a 400 by 300 window at (2020, 100) gets x =
// 2020 - 1920 = 100 and y = 1080 - 100 - 300 = 680.
Rect rectFromRoot(double x, double y, double width, double height, const Rect& primaryRoot) {
    return makeRect(x - primaryRoot.minX(), primaryRoot.maxY() - y - height, width, height);
}

// The height is rounded before top is computed from it, so the lower edge stays on the rounded
// minY whatever the size. With that same primary, (100.4, 679.6) sized 400 by 300 gives left 1920
// + 100 = 2020 and top 1080 - 680 - 300 = 100.
PixelRect rootPixelsFromRect(const Rect& rect, const Rect& primaryRoot) {
    // Rounds to nearest, halves away from zero; a bare cast would pull negative positions, left of
    // or below the primary, towards it.
    const auto whole = [](double value) { return static_cast<int>(std::lround(value)); };
    const int width = std::max(1, whole(rect.size.width));
    const int height = std::max(1, whole(rect.size.height));
    const int left = static_cast<int>(primaryRoot.minX()) + whole(rect.minX());
    const int top = static_cast<int>(primaryRoot.maxY()) - whole(rect.minY()) - height;
    return PixelRect{left, top, width, height};
}

// On a primary 1080 high at root y 0, the top pixel row gives 1080 - 0 - 1 = 1079 and the bottom
// row, 1079, gives 0.
Point pointFromRoot(double x, double y, const Rect& primaryRoot) {
    // The pointer is on a pixel; take that pixel's lower left corner, so the top row of a display
    // still lies inside it (its upper edge is not part of it).
    const Rect pixel = rectFromRoot(x, y, 1, 1, primaryRoot);
    return pixel.origin;
}

std::vector<Screen> GdkScreens::screens() const {
    GdkDisplay* display = gdk_display_get_default();
    std::vector<Screen> result;
    if (display == nullptr) {
        return result;
    }
    // Read once, so all screens in the list share one origin.
    const Rect primaryRoot = primaryRootRect(display);
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        result.push_back(describe(display, gdk_display_get_monitor(display, i), i, primaryRoot));
    }
    return result;
}

std::optional<Screen> GdkScreens::mainScreen() const {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) {
        return std::nullopt;
    }
    GdkMonitor* primary = primaryMonitor(display);
    if (primary == nullptr) {
        return std::nullopt;
    }
    // The search recovers the monitor's index, so a screen with only a numbered name gets the same
    // one here as in screens().
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        if (gdk_display_get_monitor(display, i) == primary) {
            return describe(display, primary, i, primaryRootRect(display));
        }
    }
    return std::nullopt;
}

Point GdkScreens::pointerLocation() const {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) {
        return {};
    }
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return pointFromRoot(x, y, primaryRootRect(display));
}

std::optional<Point> GdkScreens::currentPointerLocation() const {
    // In an X11 session the server tracks the pointer everywhere, so its position needs no further
    // check.
    if (session == SessionType::x11) {
        return pointerLocation();
    }
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
        return std::nullopt;
    }
    // XWayland puts the pointer on its root window, which nobody sees, when it leaves the last
    // X11 window for a Wayland one; over an X11 window the root has a child under the pointer.
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    Window rootReturn = None;
    Window child = None;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    // False means the pointer is on another X screen, whose root the coordinates would then refer
    // to.
    const Bool onScreen = XQueryPointer(xdisplay, DefaultRootWindow(xdisplay), &rootReturn, &child,
                                        &rootX, &rootY, &windowX, &windowY, &mask);
    if (!onScreen || child == None) {
        return std::nullopt;
    }
    return pointFromRoot(rootX, rootY, primaryRootRect(display));
}

std::optional<Rect> GdkScreens::activeWindowFrame() const {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
        return std::nullopt;
    }
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    const Window root = DefaultRootWindow(xdisplay);
    const Atom activeAtom = XInternAtom(xdisplay, "_NET_ACTIVE_WINDOW", True);
    if (activeAtom == None) {
        return std::nullopt;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // A length of one 32-bit unit asks for a single window id.
    const int status = XGetWindowProperty(xdisplay, root, activeAtom, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &remaining, &data);
    const XData<unsigned char> held{data};
    if (status != Success || data == nullptr || format != 32 || count != 1) {
        return std::nullopt;
    }
    // Xlib hands over format 32 data as an array of long, even where a long has 64 bits, so it
    // must be read at that width.
    const Window active = *reinterpret_cast<const unsigned long*>(data);
    // A window manager may set the property to None when no window has the focus.
    if (active == None) {
        return std::nullopt;
    }
    // The window may be gone by now; then there is no active window to go by.
    XWindowAttributes attributes{};
    Window child = None;
    int x = 0;
    int y = 0;
    gdk_x11_display_error_trap_push(display);
    const Status read = XGetWindowAttributes(xdisplay, active, &attributes);
    // The attributes give a position relative to the parent, often a window manager's frame, so
    // the window's own corner is translated to the root instead. A failed first request skips this
    // one.
    const Bool translated =
        read != 0 && XTranslateCoordinates(xdisplay, active, root, 0, 0, &x, &y, &child);
    const bool failed = gdk_x11_display_error_trap_pop(display) != 0;
    // A window that is unmapped, or has an unmapped ancestor, still has a size and position but
    // shows nothing.
    if (failed || read == 0 || !translated || attributes.map_state != IsViewable) {
        return std::nullopt;
    }
    // The size is that of the client window, without its X border or a surrounding frame window.
    return rectFromRoot(x, y, attributes.width, attributes.height, primaryRootRect(display));
}

}  // namespace Corvanta
