#include "backend/gtk/DbusMenuExporter.hpp"

#include <libdbusmenu-glib/menuitem.h>

#include <functional>
#include <utility>
#include <vector>

#include "backend/gtk/CallbackBarrier.hpp"

namespace Corvanta {

namespace {

// The first character of a key equivalent as the key that types it, lower-cased: the primary
// modifier goes with the unshifted key, and Shift is named on its own when the entry asks for it.
guint keyvalFor(const std::string& keyEquivalent) {
    if (keyEquivalent.empty() || !g_utf8_validate(keyEquivalent.c_str(), -1, nullptr)) {
        return 0;
    }
    const guint keyval = gdk_unicode_to_keyval(g_utf8_get_char(keyEquivalent.c_str()));
    // GDK marks a character it has no key for by setting this bit.
    if ((keyval & 0x01000000) != 0) {
        return 0;
    }
    return gdk_keyval_to_lower(keyval);
}

bool wantsShift(const MenuEntry& entry) {
    return (entry.extraModifiers & modifierShift) != 0;
}

// Runs an entry's action on a later turn of the main loop. The choice arrives while the library
// is still inside the chosen item, and an action that replaces the menu would otherwise free the
// item under it.
void runLater(const std::function<void()>& action) {
    if (!action) {
        return;
    }
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            guardCallback("menukeuze", *static_cast<std::function<void()>*>(data));
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(action),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

using Action = std::function<void()>;

void deleteAction(gpointer data, GClosure*) {
    delete static_cast<Action*>(data);
}

// Every kind of menu item hands its choice to the entry's action the same way.
template <typename Signature>
void connectAction(gpointer instance, const char* signal, Signature handler, const Action& action) {
    g_signal_connect_data(instance, signal, G_CALLBACK(handler), new Action(action), deleteAction,
                          GConnectFlags{});
}

GVariant* shortcutFor(const MenuEntry& entry) {
    const std::string key = keyNameFor(entry.keyEquivalent);
    if (key.empty()) {
        return nullptr;
    }
    GVariantBuilder chord;
    g_variant_builder_init(&chord, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&chord, "s", DBUSMENU_MENUITEM_SHORTCUT_CONTROL);
    if (wantsShift(entry)) {
        g_variant_builder_add(&chord, "s", DBUSMENU_MENUITEM_SHORTCUT_SHIFT);
    }
    g_variant_builder_add(&chord, "s", key.c_str());
    GVariantBuilder chords;
    g_variant_builder_init(&chords, G_VARIANT_TYPE("aas"));
    g_variant_builder_add_value(&chords, g_variant_builder_end(&chord));
    return g_variant_builder_end(&chords);
}

// Gives a published item the properties of an entry that is not a separator. The library tells
// panels of each property whose value changed, and of none that kept its value.
void show(DbusmenuMenuitem* item, const MenuEntry& entry) {
    dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL,
                                   publishedLabel(entry.title).c_str());
    if (entry.state == MenuState::none) {
        dbusmenu_menuitem_property_remove(item, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE);
        dbusmenu_menuitem_property_remove(item, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE);
    } else {
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE,
                                       DBUSMENU_MENUITEM_TOGGLE_CHECK);
        dbusmenu_menuitem_property_set_int(item, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                           entry.state == MenuState::on
                                               ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED
                                               : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
    }
    if (GVariant* shortcut = shortcutFor(entry)) {
        dbusmenu_menuitem_property_set_variant(item, DBUSMENU_MENUITEM_PROP_SHORTCUT, shortcut);
    } else {
        dbusmenu_menuitem_property_remove(item, DBUSMENU_MENUITEM_PROP_SHORTCUT);
    }
}

GtkWidget* popUpItem(const MenuEntry& entry) {
    if (entry.isSeparator) {
        return gtk_separator_menu_item_new();
    }
    GtkWidget* item = entry.state == MenuState::none
                          ? gtk_menu_item_new_with_label(entry.title.c_str())
                          : gtk_check_menu_item_new_with_label(entry.title.c_str());
    if (entry.state != MenuState::none) {
        // Set before the action is connected, so showing the state never runs the action.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.state == MenuState::on);
    }
    if (const guint keyval = keyvalFor(entry.keyEquivalent); keyval != 0) {
        const auto modifiers = static_cast<GdkModifierType>(
            GDK_CONTROL_MASK | (wantsShift(entry) ? GDK_SHIFT_MASK : 0));
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), keyval,
                                  modifiers);
    }
    connectAction(
        item, "activate",
        +[](GtkMenuItem*, gpointer data) { runLater(*static_cast<Action*>(data)); }, entry.action);
    return item;
}

}  // namespace

std::string keyNameFor(const std::string& keyEquivalent) {
    const guint keyval = keyvalFor(keyEquivalent);
    const gchar* name = keyval == 0 ? nullptr : gdk_keyval_name(keyval);
    return name == nullptr ? std::string() : std::string(name);
}

std::string publishedLabel(const std::string& title) {
    std::string label;
    label.reserve(title.size());
    for (const char character : title) {
        label += character;
        if (character == '_') {
            label += '_';
        }
    }
    return label;
}

DbusMenuExporter::DbusMenuExporter(const char* objectPath)
    : server(dbusmenu_server_new(objectPath)), root(dbusmenu_menuitem_new_with_id(0)) {
    dbusmenu_server_set_root(server.get(), root.get());
}

DbusMenuExporter::~DbusMenuExporter() {
    dropPopUp();
}

void DbusMenuExporter::dropPopUp() {
    if (shownPopUp != nullptr) {
        gtk_widget_destroy(shownPopUp);
        g_object_unref(shownPopUp);
        shownPopUp = nullptr;
    }
}

bool DbusMenuExporter::hasShapeOf(const Menu& other) const {
    if (other.entries.size() != published.size()) {
        return false;
    }
    for (std::size_t i = 0; i < published.size(); ++i) {
        if (other.entries[i].isSeparator != published[i].isSeparator) {
            return false;
        }
    }
    return true;
}

void DbusMenuExporter::setMenu(const Menu& newMenu) {
    menu = newMenu;
    if (!published.empty() && hasShapeOf(menu)) {
        for (std::size_t i = 0; i < published.size(); ++i) {
            const MenuEntry& entry = menu.entries[i];
            if (!entry.isSeparator) {
                show(published[i].item.get(), entry);
            }
            *published[i].action = entry.action;
        }
        return;
    }
    republish(menu);
}

void DbusMenuExporter::republish(const Menu& newMenu) {
    // A new root rather than edits to the old one: the panel sees one new layout revision for
    // the whole change.
    GObjectRef<DbusmenuMenuitem> newRoot{dbusmenu_menuitem_new_with_id(0)};
    std::vector<Published> items;
    for (const MenuEntry& entry : newMenu.entries) {
        Published made{GObjectRef<DbusmenuMenuitem>{dbusmenu_menuitem_new_with_id(nextId++)},
                       std::make_shared<Action>(entry.action), entry.isSeparator};
        if (entry.isSeparator) {
            dbusmenu_menuitem_property_set(made.item.get(), DBUSMENU_MENUITEM_PROP_TYPE,
                                           "separator");
        } else {
            show(made.item.get(), entry);
            // The action is looked up at the choice, so a later menu of the same shape can
            // replace it without touching the item.
            g_signal_connect_data(
                made.item.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                G_CALLBACK(+[](DbusmenuMenuitem*, guint, gpointer data) {
                    runLater(**static_cast<std::shared_ptr<Action>*>(data));
                }),
                new std::shared_ptr<Action>(made.action),
                [](gpointer data, GClosure*) {
                    delete static_cast<std::shared_ptr<Action>*>(data);
                },
                GConnectFlags{});
        }
        dbusmenu_menuitem_child_append(newRoot.get(), made.item.get());
        items.push_back(std::move(made));
    }
    dbusmenu_server_set_root(server.get(), newRoot.get());
    root = std::move(newRoot);
    published = std::move(items);
}

bool DbusMenuExporter::poppedUp() const {
    return shownPopUp != nullptr && gtk_widget_get_mapped(shownPopUp);
}

void DbusMenuExporter::popUp() {
    dropPopUp();
    GtkWidget* popUpMenu = gtk_menu_new();
    shownPopUp = GTK_WIDGET(g_object_ref_sink(popUpMenu));
    for (const MenuEntry& entry : menu.entries) {
        gtk_menu_shell_append(GTK_MENU_SHELL(popUpMenu), popUpItem(entry));
    }
    gtk_widget_show_all(popUpMenu);

    // The request comes over the bus, not from an event of ours, so the menu opens at wherever
    // the pointer is now.
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    GdkScreen* screen = nullptr;
    GdkRectangle at{0, 0, 1, 1};
    gdk_device_get_position(pointer, &screen, &at.x, &at.y);
    if (screen == nullptr) {
        screen = gdk_display_get_default_screen(display);
    }
    GdkWindow* root = gdk_screen_get_root_window(screen);
    // GTK places and grabs for a menu from the press that opened it; the panel's press never
    // reached us, so the menu gets one that stands for it.
    GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
    press->button.window = GDK_WINDOW(g_object_ref(root));
    press->button.send_event = TRUE;
    press->button.time = GDK_CURRENT_TIME;
    press->button.x = press->button.x_root = at.x;
    press->button.y = press->button.y_root = at.y;
    press->button.button = GDK_BUTTON_SECONDARY;
    gdk_event_set_device(press, pointer);
    gtk_menu_popup_at_rect(GTK_MENU(popUpMenu), root, &at, GDK_GRAVITY_SOUTH_EAST,
                           GDK_GRAVITY_NORTH_WEST, press);
    gdk_event_free(press);
}

}  // namespace Corvanta
