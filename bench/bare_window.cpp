// A reference window with nothing of the app in it: one transparent toplevel holding one
// transparent web view, loading the URL it is given and answering the page's messages in the
// cheapest way that still reads them. Measuring it beside the app on the same page shows what
// the app itself adds to the memory and CPU that the web engine costs anyway.
//
// Usage: bare_window URL
// SIGUSR2 hides the window, or shows it again when hidden (the engine keeps SIGUSR1 for itself).
// Prints the number of messages received when it ends on SIGTERM.

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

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

gboolean onToggle(gpointer window) {
    if (gtk_widget_get_visible(GTK_WIDGET(window))) {
        gtk_widget_hide(GTK_WIDGET(window));
    } else {
        gtk_window_present(GTK_WINDOW(window));
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s URL\n", argv[0]);
        return 2;
    }
    gtk_init(&argc, &argv);

    Counter counter;
    g_unix_signal_add(SIGTERM, onTerminate, &counter);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1500, 821);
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
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);

    gtk_main();
    return 0;
}
