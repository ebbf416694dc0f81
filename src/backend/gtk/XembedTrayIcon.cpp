#include "backend/gtk/XembedTrayIcon.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <algorithm>
#include <optional>

#include "backend/gtk/CairoCanvas.hpp"
#include "backend/gtk/CallbackBarrier.hpp"
#include "backend/gtk/Holders.hpp"

namespace Corvanta {

namespace {

// The tray protocol's request to take a window in.
constexpr long requestDock = 0;
// The side the icon asks for when the tray names no icon size; the tray may give it another.
constexpr int fallbackSide = 22;

}  // namespace

struct XembedTrayIcon::Connection {
    Connection(SystemLog& log, Handlers handlers)
        : log(log),
          handlers(std::move(handlers)),
          gdkDisplay(gdk_display_get_default()),
          display(GDK_DISPLAY_XDISPLAY(gdkDisplay)),
          screen(gdk_display_get_default_screen(gdkDisplay)),
          root(GDK_WINDOW_XID(gdk_screen_get_root_window(screen))),
          selection(XInternAtom(
              display,
              ("_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen)))
                  .c_str(),
              False)),
          managerAtom(XInternAtom(display, "MANAGER", False)),
          opcodeAtom(XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False)),
          visualAtom(XInternAtom(display, "_NET_SYSTEM_TRAY_VISUAL", False)),
          iconSizeAtom(XInternAtom(display, "_NET_SYSTEM_TRAY_ICON_SIZE", False)) {}

    ~Connection() {
        if (watching) {
            gdk_window_remove_filter(nullptr, &Connection::filter, this);
        }
        drop();
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    SystemLog& log;
    Handlers handlers;
    GdkDisplay* gdkDisplay;
    Display* display;
    GdkScreen* screen;
    Window root;
    Atom selection;
    Atom managerAtom;
    Atom opcodeAtom;
    Atom visualAtom;
    Atom iconSizeAtom;

    // The tray: the owner of the screen's tray selection, None while there is none.
    Window tray = None;
    bool watching = false;
    // Whether the icon should be in the tray while there is one.
    bool wanted = false;
    // The icon's window while it is docked or waiting for the tray to take it.
    GtkWidget* plug = nullptr;
    bool argb = false;

    Picture picture;
    std::string toolTip;
    CairoSurface rendered;
    int renderedPixels = 0;
    // The button pressed on the icon, until its release.
    guint pressedButton = 0;
    // Whether the tool tip stays away: from a press until the pointer leaves the icon.
    bool tipHeld = false;

    static GdkFilterReturn filter(GdkXEvent* raw, GdkEvent*, gpointer data) {
        guardCallback("systeemvak",
                      [&] { static_cast<Connection*>(data)->handle(*static_cast<XEvent*>(raw)); });
        return GDK_FILTER_CONTINUE;
    }

    void handle(const XEvent& event) {
        // A new tray announces itself to every client on the root window; the one there ends
        // its window.
        const bool trayCame = event.type == ClientMessage && event.xclient.window == root &&
                              event.xclient.message_type == managerAtom &&
                              static_cast<Atom>(event.xclient.data.l[1]) == selection;
        const bool trayWent =
            event.type == DestroyNotify && tray != None && event.xdestroywindow.window == tray;
        if (trayCame || trayWent) {
            followTray(false);
        } else if (event.type == PropertyNotify && tray != None && event.xproperty.window == tray &&
                   (event.xproperty.atom == visualAtom || event.xproperty.atom == iconSizeAtom) &&
                   plug != nullptr) {
            // Another visual needs another window; a new icon size a new request for room.
            drop();
            embed();
        }
    }

    void watch() {
        if (watching) {
            return;
        }
        watching = true;
        // The tray's MANAGER message goes to the root window with StructureNotify; what GDK
        // already selects there stays selected.
        XWindowAttributes attributes{};
        gdk_x11_display_error_trap_push(gdkDisplay);
        if (XGetWindowAttributes(display, root, &attributes) != 0) {
            XSelectInput(display, root, attributes.your_event_mask | StructureNotifyMask);
        }
        gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
        gdk_window_add_filter(nullptr, &Connection::filter, this);
        followTray(true);
    }

    // Reads who owns the tray selection now; a new tray gets the icon anew.
    void followTray(bool reportAlways) {
        gdk_x11_display_error_trap_push(gdkDisplay);
        // Held while the owner is read and watched, so it cannot go unseen in between.
        XGrabServer(display);
        const Window owner = XGetSelectionOwner(display, selection);
        if (owner != None) {
            XSelectInput(display, owner, StructureNotifyMask | PropertyChangeMask);
        }
        XUngrabServer(display);
        XFlush(display);
        gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
        if (owner == tray && !reportAlways) {
            return;
        }
        const bool had = tray != None;
        // The icon window belonged to the tray that went; it is of no use to the next one.
        drop();
        tray = owner;
        if (wanted) {
            embed();
        }
        if (reportAlways || had != (tray != None)) {
            if (handlers.trayChanged) {
                handlers.trayChanged(tray != None);
            }
        }
    }

    std::optional<unsigned long> trayCardinal(Atom property, Atom type) {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        gdk_x11_display_error_trap_push(gdkDisplay);
        const int status = XGetWindowProperty(display, tray, property, 0, 1, False, type,
                                              &actualType, &format, &count, &remaining, &data);
        gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
        const XData<unsigned char> held{data};
        if (status != Success || data == nullptr || format != 32 || count < 1) {
            return std::nullopt;
        }
        return *reinterpret_cast<const unsigned long*>(data);
    }

    void embed() {
        if (plug != nullptr || tray == None) {
            return;
        }
        GtkWidget* made = gtk_plug_new(0);
        plug = made;

        // The tray's visual, when it names one, so a tray with an alpha channel shows the icon
        // on its own background; otherwise the screen's, with the tray showing through.
        GdkVisual* visual = nullptr;
        if (const auto id = trayCardinal(visualAtom, XA_VISUALID)) {
            visual = gdk_x11_screen_lookup_visual(screen, static_cast<VisualID>(*id));
        }
        if (visual != nullptr) {
            gtk_widget_set_visual(made, visual);
        }
        argb = visual != nullptr && gdk_visual_get_depth(visual) == 32;

        int side = fallbackSide;
        if (const auto size = trayCardinal(iconSizeAtom, XA_CARDINAL);
            size && *size > 0 && *size <= 512) {
            side = static_cast<int>(*size);
        }
        gtk_widget_set_size_request(made, side, side);
        gtk_widget_set_app_paintable(made, TRUE);
        // GTK would name it after the program, as the overlay is named.
        gtk_window_set_title(GTK_WINDOW(made), "Lumaro statusicoon");
        if (!argb) {
            // The tray shows through only where the server paints the window's background,
            // which is its parent's; a buffer of GTK's own would be painted over it, black.
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            gtk_widget_set_double_buffered(made, FALSE);
            G_GNUC_END_IGNORE_DEPRECATIONS
        }
        gtk_widget_add_events(
            made, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK);
        tipHeld = false;
        gtk_widget_set_has_tooltip(made, TRUE);
        g_signal_connect(made, "query-tooltip", G_CALLBACK(&Connection::onQueryToolTip), this);
        g_signal_connect(made, "leave-notify-event", G_CALLBACK(&Connection::onLeave), this);
        g_signal_connect(made, "draw", G_CALLBACK(&Connection::onDraw), this);
        g_signal_connect(made, "button-press-event", G_CALLBACK(&Connection::onPress), this);
        g_signal_connect(made, "button-release-event", G_CALLBACK(&Connection::onRelease), this);
        // A tray that ends hands its windows back to the root; the icon is ended here, when the
        // tray's going is seen, not by the close request GTK then makes up.
        g_signal_connect(made, "delete-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) { return TRUE; }),
                         nullptr);
        // Should anything else end the window, the icon is simply gone, to be made anew.
        g_signal_connect(made, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                             auto* self = static_cast<Connection*>(data);
                             if (self->plug == widget) {
                                 self->plug = nullptr;
                             }
                         }),
                         this);
        gtk_widget_realize(made);
        const Window icon = gtk_plug_get_id(GTK_PLUG(made));
        gdk_x11_display_error_trap_push(gdkDisplay);
        if (argb) {
            XSetWindowBackground(display, icon, 0);
        } else {
            XSetWindowBackgroundPixmap(display, icon, ParentRelative);
        }
        gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
        // Shown, an unembedded plug maps nothing; it says it wants to be mapped (_XEMBED_INFO),
        // and the tray maps it once it has taken it in.
        gtk_widget_show(made);

        XClientMessageEvent message{};
        message.type = ClientMessage;
        message.window = tray;
        message.message_type = opcodeAtom;
        message.format = 32;
        message.data.l[0] = static_cast<long>(gdk_x11_get_server_time(gtk_widget_get_window(made)));
        message.data.l[1] = requestDock;
        message.data.l[2] = static_cast<long>(icon);
        gdk_x11_display_error_trap_push(gdkDisplay);
        XSendEvent(display, tray, False, NoEventMask, reinterpret_cast<XEvent*>(&message));
        XSync(display, False);
        if (gdk_x11_display_error_trap_pop(gdkDisplay) != 0) {
            log.log("het systeemvak nam het icoon niet aan");
        }
    }

    void drop() {
        pressedButton = 0;
        if (plug == nullptr) {
            return;
        }
        GtkWidget* gone = plug;
        plug = nullptr;
        // The tray sees the window end and gives up its place.
        gtk_widget_destroy(gone);
    }

    static gboolean onDraw(GtkWidget* widget, cairo_t* context, gpointer data) {
        guardCallback("systeemvakicoon tekenen",
                      [&] { static_cast<Connection*>(data)->draw(widget, context); });
        return TRUE;
    }

    void draw(GtkWidget* widget, cairo_t* context) {
        GdkWindow* window = gtk_widget_get_window(widget);
        cairo_surface_t* target = cairo_get_group_target(context);
        const bool direct = cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_XLIB &&
                            cairo_xlib_surface_get_drawable(target) == GDK_WINDOW_XID(window);
        if (argb || !direct) {
            cairo_save(context);
            cairo_set_source_rgba(context, 0, 0, 0, 0);
            cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
            cairo_paint(context);
            cairo_restore(context);
        } else if (GdkRectangle clip{}; gdk_cairo_get_clip_rectangle(context, &clip)) {
            // The tray's background, which only the server knows: the window's background is
            // its parent's.
            cairo_surface_flush(target);
            XClearArea(display, GDK_WINDOW_XID(window), clip.x, clip.y,
                       static_cast<unsigned>(clip.width), static_cast<unsigned>(clip.height),
                       False);
            cairo_surface_mark_dirty_rectangle(target, clip.x, clip.y, clip.width, clip.height);
        }

        const int width = gtk_widget_get_allocated_width(widget);
        const int height = gtk_widget_get_allocated_height(widget);
        const int side = std::min(width, height);
        if (side <= 0) {
            return;
        }
        const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
        if (rendered == nullptr || renderedPixels != side * scale) {
            rendered = renderPicture(picture, side * scale);
            cairo_surface_set_device_scale(rendered.get(), scale, scale);
            renderedPixels = side * scale;
        }
        // Whole pixels, so the glyph stays sharp.
        const int left = (width - side) / 2;
        const int top = (height - side) / 2;
        cairo_set_source_surface(context, rendered.get(), left, top);
        cairo_paint(context);
    }

    static gboolean onQueryToolTip(GtkWidget*, gint, gint, gboolean, GtkTooltip* tip,
                                   gpointer data) {
        return guardCallback("hulptekst van het systeemvakicoon", FALSE, [&]() -> gboolean {
            const auto* self = static_cast<Connection*>(data);
            if (self->tipHeld || self->toolTip.empty()) {
                return FALSE;
            }
            gtk_tooltip_set_text(tip, self->toolTip.c_str());
            return TRUE;
        });
    }

    static gboolean onLeave(GtkWidget* widget, GdkEventCrossing* event, gpointer data) {
        // A pop-up taking the pointer is a leave too, with the pointer still on the icon.
        if (!over(widget, event->x, event->y)) {
            static_cast<Connection*>(data)->tipHeld = false;
        }
        return FALSE;
    }

    static bool over(GtkWidget* widget, double x, double y) {
        return x >= 0 && y >= 0 && x < gtk_widget_get_allocated_width(widget) &&
               y < gtk_widget_get_allocated_height(widget);
    }

    static gboolean onPress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
        guardCallback("klik op het systeemvakicoon", [&] {
            auto* self = static_cast<Connection*>(data);
            if (event->type != GDK_BUTTON_PRESS) {
                return;
            }
            self->pressedButton = event->button;
            // The tip would stand over the overlay or the menu the click opens; it comes back
            // once the pointer has left the icon.
            self->tipHeld = true;
            gtk_widget_trigger_tooltip_query(widget);
            if (self->handlers.pressed) {
                self->handlers.pressed();
            }
        });
        return TRUE;
    }

    static gboolean onRelease(GtkWidget* widget, GdkEventButton* event, gpointer data) {
        guardCallback("klik op het systeemvakicoon", [&] {
            auto* self = static_cast<Connection*>(data);
            const guint button = event->button;
            if (button != self->pressedButton) {
                return;
            }
            self->pressedButton = 0;
            // A press taken off the icon before its release is no click.
            if (!over(widget, event->x, event->y)) {
                return;
            }
            const auto& run = button == GDK_BUTTON_SECONDARY ? self->handlers.menuRequested
                                                             : self->handlers.clicked;
            if (button <= 3 && run) {
                run();
            }
        });
        return TRUE;
    }
};

XembedTrayIcon::XembedTrayIcon(SystemLog& log, Handlers handlers)
    : connection(std::make_unique<Connection>(log, std::move(handlers))) {}

XembedTrayIcon::~XembedTrayIcon() = default;

void XembedTrayIcon::setPicture(const Picture& picture) {
    connection->picture = picture;
    connection->rendered.reset();
    if (connection->plug != nullptr) {
        gtk_widget_queue_draw(connection->plug);
    }
}

void XembedTrayIcon::setToolTip(const std::string& text) {
    if (text == connection->toolTip) {
        return;
    }
    connection->toolTip = text;
    if (connection->plug != nullptr) {
        // A tip on the screen shows the new text at once.
        gtk_widget_trigger_tooltip_query(connection->plug);
    }
}

void XembedTrayIcon::watchTray() {
    connection->watch();
}

void XembedTrayIcon::dock() {
    connection->wanted = true;
    connection->embed();
}

void XembedTrayIcon::undock() {
    connection->wanted = false;
    connection->drop();
}

}  // namespace Corvanta
