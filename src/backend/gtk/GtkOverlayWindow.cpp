#include "backend/gtk/GtkOverlayWindow.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xatom.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "backend/InputShape.hpp"
#include "backend/gtk/CallbackBarrier.hpp"
#include "backend/gtk/GdkScreens.hpp"
#include "backend/gtk/GtkApplicationServices.hpp"
#include "backend/gtk/Holders.hpp"

namespace Corvanta {

namespace {

int whole(double value) {
    return static_cast<int>(std::lround(value));
}

void roundedRect(cairo_t* cr, double width, double height, double radius) {
    const double r = std::min({radius, width / 2, height / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, width - r, r, r, -M_PI / 2, 0);
    cairo_arc(cr, width - r, height - r, r, 0, M_PI / 2);
    cairo_arc(cr, r, height - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

}  // namespace

struct GtkOverlayWindow::Widgets : View {
    std::vector<RoundedRect> backdrops;
    std::optional<std::vector<ContentRect>> inputPanels;
    GtkWidget* window = nullptr;
    GtkWidget* root = nullptr;       // GtkFixed filling the window
    GtkWidget* container = nullptr;  // GtkOverlay, moved inside root
    std::map<GripCorner, GtkWidget*> grips;
    std::map<GripCorner, std::function<void(GripEvent)>> gripHandlers;
    std::function<bool(const KeyEvent&)> keyHandler;
    std::function<void()> userInputHandler;
    // Sees every press in the window, the page's included, before the widget under it does.
    GObjectRef<GtkGesture> pressWatch;
    Rect frame;
    Point origin;
    // Where the container sits in the root, and whether the window slides instead (see
    // setFrameOrigin).
    struct {
        int x = 0;
        int y = 0;
    } containerAt;
    bool windowSlides = false;
    bool everMapped = false;
    // The top edge the window was last moved to.
    int movedTop = 0;
    // Where setFrame last put the window, in root pixels, and how often it was moved back there
    // since: a window manager that keeps moving it away is left to it.
    PixelRect asked{};
    int movesBack = 0;
    int settledMovesBack = 0;
    guint settleCheck = 0;
    int settleChecksLeft = 0;
    std::function<bool(unsigned long, int, int)> positionMover;
    bool dragging = false;
    // A step of the drag taken from the pointer itself, shortly after the last motion event.
    guint dragCatchUp = 0;

    Point frameOrigin() const override { return origin; }
    void setFrameOrigin(Point p) override {
        origin = p;
        // Which of the two slides is chosen only where both look alike: with the content at rest,
        // or while the window is not shown. The first appearance waits with the content out of
        // view in the window at its frame, where other programs expect it.
        if ((whole(p.x) == 0 && whole(p.y) == 0) || !gtk_widget_get_mapped(window)) {
            windowSlides = everMapped && !positionMover && whole(p.x) == 0 && nothingShowsAbove();
        }
        // y up inside the root: an origin of (0, H) puts the container wholly above the top edge.
        const Point inRoot = windowSlides ? Point{0, 0} : Point{p.x, -p.y};
        if (whole(inRoot.x) != containerAt.x || whole(inRoot.y) != containerAt.y) {
            containerAt = {whole(inRoot.x), whole(inRoot.y)};
            gtk_fixed_move(GTK_FIXED(root), container, containerAt.x, containerAt.y);
        }
        if (windowTop() != movedTop) {
            movedTop = windowTop();
            gtk_window_move(GTK_WINDOW(window), asked.x, movedTop);
            if (GdkWindow* gdkWindow = gtk_widget_get_window(window)) {
                gdk_window_move(gdkWindow, asked.x, movedTop);
            }
        }
        // What takes presses moves with the content.
        applyShape();
    }

    // The web engine paints only the part of its view that lies inside the window, so content
    // slid above the window's top edge is painted afresh, a band at a time, as it comes back into
    // view: the page would show up late and piecemeal. Where what lies above the frame is on no
    // display, the window itself slides instead, with the content at rest inside it, and looks
    // the same.
    bool nothingShowsAbove() const {
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr) {
            return false;
        }
        const GdkRectangle above{asked.x, asked.y - asked.height, asked.width, asked.height};
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            GdkRectangle monitor{};
            gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &monitor);
            if (gdk_rectangle_intersect(&above, &monitor, nullptr)) {
                return false;
            }
        }
        return true;
    }

    // Where the window's top edge goes: its frame's, or above it by the content's offset while
    // the window slides.
    int windowTop() const { return windowSlides ? asked.y - whole(origin.y) : asked.y; }
    // How far down the window the frame's top edge lies.
    int frameTopInWindow() const { return asked.y - windowTop(); }

    void applyShape() {
        const CairoRegion region{cairo_region_create()};
        for (const PixelRect& r : inputShape(inputPanels, origin, frame.size)) {
            const cairo_rectangle_int_t pixels{r.x, r.y + frameTopInWindow(), r.width, r.height};
            cairo_region_union_rectangle(region.get(), &pixels);
        }
        // An empty region is an empty input shape: every press goes to the windows below.
        gtk_widget_input_shape_combine_region(window, region.get());
        applyBlurRegion();
    }

    // Window managers that blur behind translucent windows read this property (KWin does).
    void applyBlurRegion() {
        GdkWindow* gdkWindow = gtk_widget_get_window(window);
        if (gdkWindow == nullptr || !GDK_IS_X11_WINDOW(gdkWindow)) {
            return;
        }
        std::vector<ContentRect> areas;
        areas.reserve(backdrops.size());
        for (const RoundedRect& backdrop : backdrops) {
            areas.push_back(backdrop.rect);
        }
        // The property is read in the X server's pixels, which GDK's window scale multiplies;
        // the input shape goes through GDK, which scales it the same way.
        const auto scale = static_cast<unsigned long>(gdk_window_get_scale_factor(gdkWindow));
        std::vector<unsigned long> values;
        for (const PixelRect& r : coveredPixels(areas, origin, frame.size)) {
            values.insert(values.end(),
                          {static_cast<unsigned long>(r.x) * scale,
                           static_cast<unsigned long>(r.y + frameTopInWindow()) * scale,
                           static_cast<unsigned long>(r.width) * scale,
                           static_cast<unsigned long>(r.height) * scale});
        }
        GdkDisplay* gdkDisplay = gdk_window_get_display(gdkWindow);
        Display* display = GDK_WINDOW_XDISPLAY(gdkWindow);
        const Atom atom = XInternAtom(display, "_KDE_NET_WM_BLUR_BEHIND_REGION", False);
        // An X error outside a trap ends the process; a property the server refuses only costs
        // the blur.
        gdk_x11_display_error_trap_push(gdkDisplay);
        if (values.empty()) {
            XDeleteProperty(display, GDK_WINDOW_XID(gdkWindow), atom);
        } else {
            XChangeProperty(display, GDK_WINDOW_XID(gdkWindow), atom, XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<unsigned char*>(values.data()),
                            static_cast<int>(values.size()));
        }
        gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
    }
};

namespace {

gboolean clearBackground(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;
}

void roundedRectAt(cairo_t* cr, const ContentRect& r, double radius) {
    cairo_save(cr);
    cairo_translate(cr, r.minX(), r.minY());
    roundedRect(cr, r.size.width, r.size.height, radius);
    cairo_restore(cr);
}

// Everything inside the container is clipped to its rounded rectangle; the glass backdrops are
// drawn first, beneath the page.
gboolean drawContainer(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* parts = static_cast<GtkOverlayWindow::Widgets*>(data);
    roundedRect(cr, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget),
                containerCornerRadius);
    cairo_clip(cr);
    const bool dark = [&] {
        gboolean preferDark = FALSE;
        g_object_get(gtk_widget_get_settings(widget), "gtk-application-prefer-dark-theme",
                     &preferDark, nullptr);
        return preferDark == TRUE;
    }();
    for (const RoundedRect& backdrop : parts->backdrops) {
        cairo_new_path(cr);
        roundedRectAt(cr, backdrop.rect, backdrop.radius);
        if (dark) {
            cairo_set_source_rgba(cr, 0.09, 0.10, 0.12, 0.72);
        } else {
            cairo_set_source_rgba(cr, 0.16, 0.18, 0.22, 0.58);
        }
        cairo_fill_preserve(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.14);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    return FALSE;
}

void reportUserInput(GtkOverlayWindow::Widgets* parts) {
    guardCallback("invoer in de overlay", [parts] {
        // A copy: the handler may replace itself while it runs.
        const auto handler = parts->userInputHandler;
        if (handler) {
            handler();
        }
    });
}

// Key events reach the window itself before its focused widget; this handler is connected
// before any other on the window, so it sees every key whatever the others take.
gboolean onAnyEvent(GtkWidget*, GdkEvent* event, gpointer data) {
    if (event->type == GDK_KEY_PRESS) {
        reportUserInput(static_cast<GtkOverlayWindow::Widgets*>(data));
    }
    return FALSE;
}

constexpr int movesBackPerFrame = 3;
// A window manager may answer one change of frame with several configures, or place the window
// without telling: the position is looked at again a few times after each change.
constexpr guint settleCheckMs = 80;
constexpr int settleChecks = 5;

// Moves the window back where setFrame put it, if the window manager placed it elsewhere; `moves`
// counts the tries of one kind since that setFrame.
void moveBackIfPlacedElsewhere(GtkOverlayWindow::Widgets* parts, int& moves) {
    GtkWidget* widget = parts->window;
    GdkWindow* gdkWindow = gtk_widget_get_window(widget);
    if (!parts->positionMover || gdkWindow == nullptr || !GDK_IS_X11_WINDOW(gdkWindow) ||
        !gtk_widget_get_mapped(widget) || moves >= movesBackPerFrame) {
        return;
    }
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gdkWindow, &x, &y);
    if (x == parts->asked.x && y == parts->windowTop()) {
        return;
    }
    ++moves;
    if (!parts->positionMover(gdk_x11_window_get_xid(gdkWindow), parts->asked.x,
                              parts->windowTop())) {
        // Refused: nothing more to try until the next frame.
        parts->movesBack = movesBackPerFrame;
        parts->settledMovesBack = movesBackPerFrame;
    }
}

void checkPlacementSoon(GtkOverlayWindow::Widgets* parts) {
    parts->settleChecksLeft = settleChecks;
    if (parts->settleCheck != 0) {
        return;
    }
    parts->settleCheck = g_timeout_add(
        settleCheckMs,
        [](gpointer data) -> gboolean {
            auto* parts = static_cast<GtkOverlayWindow::Widgets*>(data);
            guardCallback("plaats van de overlay",
                          [parts] { moveBackIfPlacedElsewhere(parts, parts->settledMovesBack); });
            if (--parts->settleChecksLeft > 0) {
                return G_SOURCE_CONTINUE;
            }
            parts->settleCheck = 0;
            return G_SOURCE_REMOVE;
        },
        parts);
}

gboolean onConfigure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    auto* parts = static_cast<GtkOverlayWindow::Widgets*>(data);
    if (parts->positionMover) {
        guardCallback("plaats van de overlay",
                      [parts] { moveBackIfPlacedElsewhere(parts, parts->movesBack); });
        checkPlacementSoon(parts);
    }
    return FALSE;
}

gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* parts = static_cast<GtkOverlayWindow::Widgets*>(data);
    return guardCallback("toets in de overlay", FALSE, [&]() -> gboolean {
        return parts->keyHandler && parts->keyHandler(keyEventFromGdk(event)) ? TRUE : FALSE;
    });
}

constexpr guint dragCatchUpMs = 60;

struct GripBinding {
    GtkOverlayWindow::Widgets* widgets;
    GripCorner corner;
};

void sendGrip(GripBinding* binding, GripEvent event) {
    auto& handlers = binding->widgets->gripHandlers;
    if (auto found = handlers.find(binding->corner); found != handlers.end() && found->second) {
        guardCallback("greep van de overlay", [&] { found->second(event); });
    }
}

gboolean onGripPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) {
        return FALSE;
    }
    auto* binding = static_cast<GripBinding*>(data);
    binding->widgets->dragging = true;
    sendGrip(binding, GripEvent::press);
    return TRUE;
}

void cancelCatchUp(GtkOverlayWindow::Widgets* widgets) {
    if (widgets->dragCatchUp != 0) {
        g_source_remove(widgets->dragCatchUp);
        widgets->dragCatchUp = 0;
    }
}

gboolean onGripMotion(GtkWidget*, GdkEventMotion*, gpointer data) {
    auto* binding = static_cast<GripBinding*>(data);
    if (!binding->widgets->dragging) {
        return TRUE;
    }
    sendGrip(binding, GripEvent::drag);
    // On a busy loop GDK can hold the last motion of a drag back until the next event, so the
    // window would stop short of a pointer that has come to rest with the button still down.
    // A moment after the last motion the pointer is read once more.
    cancelCatchUp(binding->widgets);
    binding->widgets->dragCatchUp = g_timeout_add(
        dragCatchUpMs,
        [](gpointer data) -> gboolean {
            auto* binding = static_cast<GripBinding*>(data);
            binding->widgets->dragCatchUp = 0;
            if (binding->widgets->dragging) {
                sendGrip(binding, GripEvent::drag);
            }
            return G_SOURCE_REMOVE;
        },
        binding);
    return TRUE;
}

// Ends a gesture where the pointer is now. Motion events are compressed on a busy loop, so the
// last one may predate the final pointer position; one more step from the pointer itself makes
// the stored size the size the user let go at.
void finishGrip(GripBinding* binding) {
    cancelCatchUp(binding->widgets);
    binding->widgets->dragging = false;
    sendGrip(binding, GripEvent::drag);
    sendGrip(binding, GripEvent::release);
}

gboolean onGripRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* binding = static_cast<GripBinding*>(data);
    if (event->button != GDK_BUTTON_PRIMARY || !binding->widgets->dragging) {
        return FALSE;
    }
    finishGrip(binding);
    return TRUE;
}

// A grab taken away mid-drag (another client's grab, the grip moving during a slide) still ends
// the gesture, so the resize is stored and auto-hide comes back.
gboolean onGripGrabBroken(GtkWidget*, GdkEventGrabBroken*, gpointer data) {
    auto* binding = static_cast<GripBinding*>(data);
    if (binding->widgets->dragging) {
        finishGrip(binding);
    }
    return FALSE;
}

void setGripCursor(GtkWidget* grip, gpointer data) {
    const auto corner = static_cast<GripCorner>(GPOINTER_TO_INT(data));
    GdkDisplay* display = gtk_widget_get_display(grip);
    const bool left = corner == GripCorner::bottomLeft;
    GObjectRef<GdkCursor> cursor{
        gdk_cursor_new_from_name(display, left ? "nesw-resize" : "nwse-resize")};
    if (cursor == nullptr) {
        cursor.reset(gdk_cursor_new_for_display(
            display, left ? GDK_BOTTOM_LEFT_CORNER : GDK_BOTTOM_RIGHT_CORNER));
    }
    gdk_window_set_cursor(gtk_widget_get_window(grip), cursor.get());
}

GtkWidget* makeGrip(GtkOverlayWindow::Widgets* widgets, GripCorner corner) {
    GtkWidget* grip = gtk_event_box_new();
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(grip), TRUE);
    gtk_widget_set_app_paintable(grip, TRUE);
    gtk_widget_set_size_request(grip, static_cast<int>(gripSide), static_cast<int>(gripSide));
    gtk_widget_set_halign(grip, corner == GripCorner::bottomLeft ? GTK_ALIGN_START : GTK_ALIGN_END);
    gtk_widget_set_valign(grip, GTK_ALIGN_END);
    gtk_widget_add_events(grip, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                    GDK_BUTTON1_MOTION_MASK | GDK_POINTER_MOTION_MASK);
    auto* binding = new GripBinding{widgets, corner};
    // The grips draw nothing at all: painting them clear would cut notches into the glass below.
    g_signal_connect_data(
        grip, "button-press-event", G_CALLBACK(onGripPress), binding,
        [](gpointer data, GClosure*) { delete static_cast<GripBinding*>(data); }, GConnectFlags(0));
    g_signal_connect(grip, "motion-notify-event", G_CALLBACK(onGripMotion), binding);
    g_signal_connect(grip, "button-release-event", G_CALLBACK(onGripRelease), binding);
    g_signal_connect(grip, "grab-broken-event", G_CALLBACK(onGripGrabBroken), binding);
    g_signal_connect_after(grip, "realize", G_CALLBACK(setGripCursor),
                           GINT_TO_POINTER(static_cast<int>(corner)));
    return grip;
}

}  // namespace

GtkOverlayWindow::GtkOverlayWindow() : parts(std::make_unique<Widgets>()) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    parts->window = window;
    gtk_window_set_title(GTK_WINDOW(window), "Lumaro");
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window), TRUE);
    gtk_window_stick(GTK_WINDOW(window));
    gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
    gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
    gtk_window_set_gravity(GTK_WINDOW(window), GDK_GRAVITY_NORTH_WEST);
    // The window sits where the app moves it, not where the window manager's placement policy
    // would put a new window: the position is marked as asked for by the program and the user
    // (PPosition and USPosition in WM_NORMAL_HINTS), which KWin and openbox honour; mutter leaves
    // utility windows where they are put anyway, and sway ignores both (see keepPositionWith).
    GdkGeometry positionOnly{};
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &positionOnly,
                                  static_cast<GdkWindowHints>(GDK_HINT_POS | GDK_HINT_USER_POS));
    gtk_widget_set_app_paintable(window, TRUE);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
        gtk_widget_set_visual(window, rgba);
    }
    // The overlay lives as long as the process; closing it from the window manager only hides it.
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
    g_signal_connect(window, "draw", G_CALLBACK(clearBackground), nullptr);
    g_signal_connect(window, "event", G_CALLBACK(onAnyEvent), parts.get());
    g_signal_connect(window, "key-press-event", G_CALLBACK(onKey), parts.get());
    g_signal_connect(window, "configure-event", G_CALLBACK(onConfigure), parts.get());
    // In the capture phase the window sees a press before the page or a grip takes it. The
    // gesture never claims a press, so the press still goes on to them.
    parts->pressWatch.reset(gtk_gesture_multi_press_new(window));
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(parts->pressWatch.get()), 0);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(parts->pressWatch.get()),
                                               GTK_PHASE_CAPTURE);
    g_signal_connect_swapped(
        parts->pressWatch.get(), "pressed",
        G_CALLBACK(+[](GtkOverlayWindow::Widgets* widgets) { reportUserInput(widgets); }),
        parts.get());

    parts->root = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window), parts->root);

    parts->container = gtk_overlay_new();
    gtk_widget_set_app_paintable(parts->container, TRUE);
    g_signal_connect(parts->container, "draw", G_CALLBACK(drawContainer), parts.get());
    g_signal_connect_swapped(window, "realize",
                             G_CALLBACK(+[](Widgets* widgets) { widgets->applyShape(); }),
                             parts.get());
    // Openbox takes a client's input shape from the notice of a change that comes after it
    // manages the window: a shape set before the window is mapped (empty, while the content
    // waits out of view) would leave its frame taking every press. Setting it again once mapped
    // sends that notice.
    g_signal_connect_swapped(window, "map-event", G_CALLBACK(+[](Widgets* widgets) {
                                 widgets->everMapped = true;
                                 widgets->applyShape();
                                 return FALSE;
                             }),
                             parts.get());
    gtk_fixed_put(GTK_FIXED(parts->root), parts->container, 0, 0);

    for (GripCorner corner : {GripCorner::bottomLeft, GripCorner::bottomRight}) {
        GtkWidget* grip = makeGrip(parts.get(), corner);
        parts->grips[corner] = grip;
        gtk_overlay_add_overlay(GTK_OVERLAY(parts->container), grip);
    }
    gtk_widget_show_all(parts->root);
}

GtkOverlayWindow::~GtkOverlayWindow() {
    if (parts->settleCheck != 0) {
        g_source_remove(parts->settleCheck);
    }
    if (parts->window != nullptr) {
        gtk_widget_destroy(parts->window);
    }
}

void GtkOverlayWindow::keepPositionWith(
    std::function<bool(unsigned long window, int x, int y)> mover) {
    parts->positionMover = std::move(mover);
}

GtkWindow* GtkOverlayWindow::gtkWindow() const {
    return GTK_WINDOW(parts->window);
}

void GtkOverlayWindow::setContent(GtkWidget* content) {
    if (GtkWidget* old = gtk_bin_get_child(GTK_BIN(parts->container))) {
        gtk_container_remove(GTK_CONTAINER(parts->container), old);
    }
    gtk_container_add(GTK_CONTAINER(parts->container), content);
    gtk_widget_show(content);
}

Rect GtkOverlayWindow::frame() const {
    return parts->frame;
}

void GtkOverlayWindow::setFrame(const Rect& frame, Redraw redraw) {
    parts->frame = frame;
    const auto [x, y, width, height] = rootPixelsFromRect(frame, primaryMonitorRootRect());
    parts->asked = PixelRect{x, y, width, height};
    parts->movesBack = 0;
    parts->settledMovesBack = 0;
    if (parts->positionMover) {
        checkPlacementSoon(parts.get());
    }
    gtk_widget_set_size_request(parts->container, width, height);
    gtk_window_resize(GTK_WINDOW(parts->window), width, height);
    parts->movedTop = parts->windowTop();
    gtk_window_move(GTK_WINDOW(parts->window), x, parts->movedTop);
    parts->applyShape();
    if (redraw == Redraw::immediate) {
        if (GdkWindow* gdkWindow = gtk_widget_get_window(parts->window)) {
            // Drags and animations move the window every tick: apply it now, not at idle.
            gdk_window_move_resize(gdkWindow, x, parts->windowTop(), width, height);
            gdk_window_invalidate_rect(gdkWindow, nullptr, TRUE);
        }
    }
}

bool GtkOverlayWindow::isVisible() const {
    return gtk_widget_get_visible(parts->window);
}

void GtkOverlayWindow::orderFrontRegardless() {
    if (!gtk_widget_get_visible(parts->window)) {
        gtk_widget_show(parts->window);
    }
    if (GdkWindow* gdkWindow = gtk_widget_get_window(parts->window)) {
        gdk_window_raise(gdkWindow);
    }
}

void GtkOverlayWindow::makeKey() {
    // Making a window key never shows it: presenting an ordered-out window on X11 would map it
    // again (a page that hid the overlay before its first panels must stay hidden).
    if (!gtk_widget_get_visible(parts->window)) {
        return;
    }
    gtk_window_set_accept_focus(GTK_WINDOW(parts->window), TRUE);
    GdkWindow* gdkWindow = gtk_widget_get_window(parts->window);
    const guint32 time =
        gdkWindow != nullptr ? gdk_x11_get_server_time(gdkWindow) : GDK_CURRENT_TIME;
    gtk_window_present_with_time(GTK_WINDOW(parts->window), time);
}

void GtkOverlayWindow::orderOut() {
    gtk_widget_hide(parts->window);
    // The next appearance must not take the keyboard until it is made key again.
    gtk_window_set_accept_focus(GTK_WINDOW(parts->window), FALSE);
}

void GtkOverlayWindow::setAlpha(double alpha) {
    gtk_widget_set_opacity(parts->window, alpha);
}

void GtkOverlayWindow::setAppearance(Appearance appearance) {
    if (appearance == Appearance::system) {
        return;
    }
    g_object_set(gtk_widget_get_settings(parts->window), "gtk-application-prefer-dark-theme",
                 appearance == Appearance::dark ? TRUE : FALSE, nullptr);
}

View& GtkOverlayWindow::container() {
    return *parts;
}

Size GtkOverlayWindow::rootSize() const {
    return parts->frame.size;
}

void GtkOverlayWindow::setBackdrops(const std::vector<RoundedRect>& backdrops) {
    parts->backdrops = backdrops;
    parts->applyBlurRegion();
    gtk_widget_queue_draw(parts->container);
}

void GtkOverlayWindow::setInputPanels(const std::optional<std::vector<ContentRect>>& panels) {
    parts->inputPanels = panels;
    parts->applyShape();
}

WindowDiagnostics GtkOverlayWindow::diagnostics() const {
    return WindowDiagnostics{gtk_widget_get_opacity(parts->window),
                             gtk_widget_get_visible(parts->window) == TRUE,
                             gtk_widget_get_mapped(parts->window) == TRUE};
}

void GtkOverlayWindow::setUserInputHandler(std::function<void()> handler) {
    parts->userInputHandler = std::move(handler);
}

void GtkOverlayWindow::setKeyHandler(std::function<bool(const KeyEvent&)> handler) {
    parts->keyHandler = std::move(handler);
}

void GtkOverlayWindow::setGripHandler(GripCorner corner, std::function<void(GripEvent)> handler) {
    parts->gripHandlers[corner] = std::move(handler);
}

}  // namespace Corvanta
