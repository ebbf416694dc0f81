#include "backend/gtk/GtkPreferencesView.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "backend/gtk/CallbackBarrier.hpp"

namespace Corvanta {

namespace {

constexpr const char* windowTitle = "Lumaro \u00B7 Voorkeuren";

// The part of the display with the pointer that windows may use, where the window is centred.
GdkRectangle workareaUnderPointer() {
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    if (monitor == nullptr) {
        monitor = gdk_display_get_primary_monitor(display);
    }
    GdkRectangle area{0, 0, 0, 0};
    if (monitor != nullptr) {
        gdk_monitor_get_workarea(monitor, &area);
    }
    return area;
}

bool isReturn(guint keyval) {
    return keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter || keyval == GDK_KEY_ISO_Enter;
}

}  // namespace

GtkPreferencesView::GtkPreferencesView() {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gtkWindow = GTK_WINDOW(window);
    gtk_window_set_title(gtkWindow, windowTitle);
    gtk_window_set_type_hint(gtkWindow, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_resizable(gtkWindow, FALSE);
    gtk_widget_set_size_request(window, width, height);
    // Positions name the window's own top left corner, whatever frame the window manager adds,
    // so the window's content is what is centred.
    gtk_window_set_gravity(gtkWindow, GDK_GRAVITY_STATIC);
    // The overlay floats above ordinary windows and may cover the middle of the display; the
    // window the user just asked for comes in front of it.
    gtk_window_set_keep_above(gtkWindow, TRUE);

    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), rowSpacing);
    gtk_grid_set_column_spacing(GTK_GRID(grid), columnSpacing);
    gtk_widget_set_halign(grid, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(grid, GTK_ALIGN_CENTER);

    GtkWidget* serverLabel = gtk_label_new("Server");
    GtkWidget* keyLabel = gtk_label_new("Sneltoets");
    for (GtkWidget* label : {serverLabel, keyLabel}) {
        gtk_widget_set_halign(label, GTK_ALIGN_START);
    }
    field = gtk_entry_new();
    gtk_widget_set_size_request(field, fieldWidth, -1);
    gtk_entry_set_activates_default(GTK_ENTRY(field), TRUE);
    keyButton = gtk_button_new_with_label("");
    saveButton = gtk_button_new_with_label("Opslaan");
    for (GtkWidget* button : {keyButton, saveButton}) {
        gtk_widget_set_halign(button, GTK_ALIGN_START);
    }
    gtk_widget_set_can_default(saveButton, TRUE);

    gtk_grid_attach(GTK_GRID(grid), serverLabel, 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), field, 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), keyLabel, 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), keyButton, 1, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), saveButton, 1, 2, 1, 1);
    gtk_container_add(GTK_CONTAINER(window), grid);
    gtk_window_set_default(gtkWindow, saveButton);

    g_signal_connect(window, "delete-event", G_CALLBACK(onDelete), this);
    g_signal_connect(window, "key-press-event", G_CALLBACK(onKeyPress), this);
    g_signal_connect(keyButton, "clicked", G_CALLBACK(onKeyButton), this);
    g_signal_connect(saveButton, "clicked", G_CALLBACK(onSave), this);

    // A title and a close button only: no maximising, no minimising, no resizing frame.
    gtk_widget_realize(window);
    if (GdkWindow* gdkWindow = gtk_widget_get_window(window)) {
        gdk_window_set_functions(gdkWindow,
                                 static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
        gdk_window_set_decorations(
            gdkWindow,
            static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU));
    }
    gtk_widget_show_all(grid);
}

GtkPreferencesView::~GtkPreferencesView() {
    gtk_widget_destroy(window);
}

void GtkPreferencesView::setActions(Actions newActions) {
    actions = std::move(newActions);
}

void GtkPreferencesView::setFieldText(const std::string& text) {
    gtk_entry_set_text(GTK_ENTRY(field), text.c_str());
}

std::string GtkPreferencesView::fieldText() const {
    return gtk_entry_get_text(GTK_ENTRY(field));
}

void GtkPreferencesView::setKeyButtonTitle(const std::string& title) {
    gtk_button_set_label(GTK_BUTTON(keyButton), title.c_str());
}

void GtkPreferencesView::present() {
    const GdkRectangle area = workareaUnderPointer();
    // The window's own size, not the one it asks for: larger fonts or a long key title make it
    // larger than that. Before it is first shown this is the size GTK will give it.
    int actualWidth = width;
    int actualHeight = height;
    gtk_window_get_size(GTK_WINDOW(window), &actualWidth, &actualHeight);
    gtk_window_move(GTK_WINDOW(window), area.x + (area.width - actualWidth) / 2,
                    area.y + (area.height - actualHeight) / 2);
    gtk_widget_show(window);
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    const guint32 time =
        gdkWindow != nullptr ? gdk_x11_get_server_time(gdkWindow) : GDK_CURRENT_TIME;
    gtk_window_present_with_time(GTK_WINDOW(window), time);
}

void GtkPreferencesView::close() {
    gtk_widget_hide(window);
}

GtkWindow* GtkPreferencesView::gtkWindow() const {
    return GTK_WINDOW(window);
}

int GtkPreferencesView::onDelete(GtkWidget* widget, GdkEvent*, void* data) {
    gtk_widget_hide(widget);
    guardCallback("voorkeuren gesloten", [&] {
        const auto& closed = static_cast<GtkPreferencesView*>(data)->actions.closed;
        if (closed) {
            closed();
        }
    });
    return TRUE;
}

int GtkPreferencesView::onKeyPress(GtkWidget*, GdkEventKey* press, void* data) {
    // Return is the save button's key wherever the focus is, as in any dialog whose default
    // button it is; with Control, Alt or Super held it is some other command.
    const guint commandMask = GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_MOD4_MASK | GDK_SUPER_MASK;
    if (!isReturn(press->keyval) || (press->state & commandMask) != 0) {
        return FALSE;
    }
    auto* view = static_cast<GtkPreferencesView*>(data);
    gtk_widget_activate(view->saveButton);
    return TRUE;
}

void GtkPreferencesView::onKeyButton(GtkWidget*, void* data) {
    guardCallback("sneltoets opnemen", [&] {
        const auto& clicked = static_cast<GtkPreferencesView*>(data)->actions.keyButtonClicked;
        if (clicked) {
            clicked();
        }
    });
}

void GtkPreferencesView::onSave(GtkWidget*, void* data) {
    guardCallback("voorkeuren opslaan", [&] {
        const auto& save = static_cast<GtkPreferencesView*>(data)->actions.saveClicked;
        if (save) {
            save();
        }
    });
}

}  // namespace Corvanta
