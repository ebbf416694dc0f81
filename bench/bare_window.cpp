// A reference window with nothing of the app in it: one transparent toplevel holding one
// transparent web view, loading the URL it is given and answering the page's messages in the
// cheapest way that still reads them. Measuring it beside the app on the same page shows what
// the app itself adds to the memory and CPU that the web engine costs anyway.
//
// Usage: bare_window [--hot-key] [--geometry WIDTHxHEIGHT+X+Y] URL
// SIGUSR2 hides the window, or shows it again when hidden (the engine keeps SIGUSR1 for itself).
// --hot-key grabs Alt+Super+T on the root window and does the same on each press, straight from
// the X event: the least a program can do between a global key and its window showing.
// --geometry puts the window at that size and place without a frame from the window manager, as a
// panel that slides over the desktop is placed.
// Prints the number of messages received when it ends on SIGTERM.

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

#include "hidden_page_throttling.hpp"

namespace {

struct Counter {
    unsigned long long messages = 0;
};

void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    // Each body is turned into JSON text as the app does, so the reference pays for reading the
    // message and not only for receiving it.
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    gchar* json = jsc_value_to_json(value, 0);
    g_free(json);
    ++static_cast<Counter*>(data)->messages;
}

gboolean onTerminate(gpointer data) {
    std::printf("messages %llu\n", static_cast<Counter*>(data)->messages);
    std::fflush(stdout);
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

void toggle(GtkWidget* window, guint32 time) {
    if (gtk_widget_get_visible(window)) {
        gtk_widget_hide(window);
    } else {
        gtk_window_present_with_time(GTK_WINDOW(window), time);
    }
}

gboolean onToggle(gpointer window) {
    toggle(GTK_WIDGET(window), GDK_CURRENT_TIME);
    return G_SOURCE_CONTINUE;
}

struct HotKey {
    GtkWidget* window;
    Display* display;
    unsigned int keycode;
};

constexpr unsigned int hotKeyModifiers = Mod1Mask | Mod4Mask;
// The grab holds with Caps Lock and Num Lock in any state.
constexpr unsigned int lockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

GdkFilterReturn onHotKey(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    const auto* event = static_cast<XEvent*>(xevent);
    const auto* key = static_cast<HotKey*>(data);
    if ((event->type != KeyPress && event->type != KeyRelease) ||
        event->xkey.keycode != key->keycode ||
        event->xkey.window != DefaultRootWindow(key->display)) {
        return GDK_FILTER_CONTINUE;
    }
    if (event->type == KeyPress &&
        (event->xkey.state & ~(LockMask | Mod2Mask)) == hotKeyModifiers) {
        toggle(key->window, static_cast<guint32>(event->xkey.time));
    }
    return GDK_FILTER_REMOVE;
}

bool grabHotKey(HotKey& key) {
    GdkDisplay* display = gdk_display_get_default();
    if (!GDK_IS_X11_DISPLAY(display)) {
        return false;
    }
    key.display = GDK_DISPLAY_XDISPLAY(display);
    key.keycode = XKeysymToKeycode(key.display, XK_t);
    gdk_x11_display_error_trap_push(display);
    for (const unsigned int lock : lockVariants) {
        XGrabKey(key.display, static_cast<int>(key.keycode), hotKeyModifiers | lock,
                 DefaultRootWindow(key.display), False, GrabModeAsync, GrabModeAsync);
    }
    if (gdk_x11_display_error_trap_pop(display) != Success) {
        return false;
    }
    gdk_window_add_filter(nullptr, onHotKey, &key);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool hotKey = false;
    const char* geometry = nullptr;
    int arg = 1;
    for (; arg < argc - 1; ++arg) {
        if (std::strcmp(argv[arg], "--hot-key") == 0) {
            hotKey = true;
        } else if (std::strcmp(argv[arg], "--geometry") == 0 && arg + 1 < argc - 1) {
            geometry = argv[++arg];
        } else {
            break;
        }
    }
    if (arg != argc - 1) {
        std::fprintf(stderr, "usage: %s [--hot-key] [--geometry WIDTHxHEIGHT+X+Y] URL\n", argv[0]);
        return 2;
    }
    const char* url = argv[arg];
    gtk_init(&argc, &argv);

    Counter counter;
    g_unix_signal_add(SIGTERM, onTerminate, &counter);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1500, 821);
    if (geometry != nullptr) {
        int width = 0;
        int height = 0;
        int x = 0;
        int y = 0;
        if (std::sscanf(geometry, "%dx%d+%d+%d", &width, &height, &x, &y) != 4 || width <= 0 ||
            height <= 0) {
            std::fprintf(stderr, "bad geometry %s\n", geometry);
            return 2;
        }
        gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
        gtk_window_set_default_size(GTK_WINDOW(window), width, height);
        gtk_window_move(GTK_WINDOW(window), x, y);
    }
    gtk_widget_set_app_paintable(window, TRUE);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
        gtk_widget_set_visual(window, rgba);
    }
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "window { background-color: transparent; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_unix_signal_add(SIGUSR2, onToggle, window);

    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    g_signal_connect(manager, "script-message-received::cv", G_CALLBACK(onMessage), &counter);
    webkit_user_content_manager_register_script_message_handler(manager, "cv");
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager);
    g_object_unref(manager);

    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
    turnOffHiddenPageThrottling(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)));

    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
    gtk_widget_show_all(window);

    HotKey key{window, nullptr, 0};
    if (hotKey && !grabHotKey(key)) {
        std::fprintf(stderr, "cannot grab Alt+Super+T\n");
        return 1;
    }

    gtk_main();
    return 0;
}
