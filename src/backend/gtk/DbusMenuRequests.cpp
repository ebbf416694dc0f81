#include "backend/gtk/DbusMenuRequests.hpp"

#include <libdbusmenu-glib/menuitem.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace Corvanta::DbusMenuRequests {

namespace {

constexpr const char* menuInterface = "com.canonical.dbusmenu";

// Every property an item can carry, its own or a default the library fills in.
constexpr const char* propertyNames[] = {
    DBUSMENU_MENUITEM_PROP_TYPE,
    DBUSMENU_MENUITEM_PROP_VISIBLE,
    DBUSMENU_MENUITEM_PROP_ENABLED,
    DBUSMENU_MENUITEM_PROP_LABEL,
    DBUSMENU_MENUITEM_PROP_ICON_NAME,
    DBUSMENU_MENUITEM_PROP_ICON_DATA,
    DBUSMENU_MENUITEM_PROP_ACCESSIBLE_DESC,
    DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE,
    DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
    DBUSMENU_MENUITEM_PROP_SHORTCUT,
    DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
    DBUSMENU_MENUITEM_PROP_DISPOSITION,
};

gsize boundedCount(GVariant* list) {
    return std::min(g_variant_n_children(list), listLimit);
}

// The property names among the first of `names`, each once. An empty list asks for every
// property and stays empty; a list that names only what no item carries becomes the one name
// no item carries, the empty one, since an empty list would ask for everything.
GVariant* knownNames(GVariant* names) {
    bool named[std::size(propertyNames)] = {};
    const gsize count = boundedCount(names);
    for (gsize i = 0; i < count; ++i) {
        const gchar* name = nullptr;
        g_variant_get_child(names, i, "&s", &name);
        for (std::size_t known = 0; known < std::size(propertyNames); ++known) {
            if (std::strcmp(name, propertyNames[known]) == 0) {
                named[known] = true;
            }
        }
    }
    GVariantBuilder kept;
    g_variant_builder_init(&kept, G_VARIANT_TYPE_STRING_ARRAY);
    bool any = false;
    for (std::size_t known = 0; known < std::size(propertyNames); ++known) {
        if (named[known]) {
            g_variant_builder_add(&kept, "s", propertyNames[known]);
            any = true;
        }
    }
    if (!any && count > 0) {
        g_variant_builder_add(&kept, "s", "");
    }
    return g_variant_builder_end(&kept);
}

// The first ids of `ids`, each once, in their order.
GVariant* distinctIds(GVariant* ids) {
    gsize count = 0;
    const auto* values =
        static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
    std::vector<gint32> kept;
    for (gsize i = 0; i < std::min(count, listLimit); ++i) {
        if (std::find(kept.begin(), kept.end(), values[i]) == kept.end()) {
            kept.push_back(values[i]);
        }
    }
    return g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, kept.data(), kept.size(),
                                     sizeof(gint32));
}

// The first events of `events`, each pair of item and event kind once, in their order.
GVariant* distinctEvents(GVariant* events) {
    std::vector<std::pair<gint32, std::string>> seen;
    GVariantBuilder kept;
    g_variant_builder_init(&kept, G_VARIANT_TYPE("a(isvu)"));
    const gsize count = boundedCount(events);
    for (gsize i = 0; i < count; ++i) {
        GVariant* event = g_variant_get_child_value(events, i);
        gint32 id = 0;
        const gchar* kind = nullptr;
        g_variant_get_child(event, 0, "i", &id);
        g_variant_get_child(event, 1, "&s", &kind);
        std::pair<gint32, std::string> key{id, kind};
        if (std::find(seen.begin(), seen.end(), key) == seen.end()) {
            seen.push_back(std::move(key));
            g_variant_builder_add_value(&kept, event);
        }
        g_variant_unref(event);
    }
    return g_variant_builder_end(&kept);
}

GVariant* child(GVariant* tuple, gsize index) {
    return g_variant_get_child_value(tuple, index);
}

// The arguments with each list replaced by its bounded form; lists at the positions in
// `bound`, each with the function that bounds it.
template <std::size_t size>
GVariant* withBoundedLists(GVariant* arguments,
                           const std::pair<gsize, GVariant* (*)(GVariant*)> (&bound)[size]) {
    const gsize count = g_variant_n_children(arguments);
    std::vector<GVariant*> values(count);
    for (gsize i = 0; i < count; ++i) {
        values[i] = child(arguments, i);
    }
    for (const auto& [index, bounding] : bound) {
        GVariant* original = values[index];
        values[index] = g_variant_ref_sink(bounding(original));
        g_variant_unref(original);
    }
    GVariant* result = g_variant_new_tuple(values.data(), count);
    for (GVariant* value : values) {
        g_variant_unref(value);
    }
    return result;
}

}  // namespace

GVariant* bounded(const char* method, GVariant* arguments) {
    if (method == nullptr || arguments == nullptr) {
        return nullptr;
    }
    // Calls whose arguments are of another type are refused by the bus library before the menu
    // sees them, so only these forms need bounds.
    GVariant* result = nullptr;
    const std::string name = method;
    if (name == "GetLayout" && g_variant_is_of_type(arguments, G_VARIANT_TYPE("(iias)"))) {
        result = withBoundedLists(arguments, {std::pair{gsize{2}, &knownNames}});
    } else if (name == "GetGroupProperties" &&
               g_variant_is_of_type(arguments, G_VARIANT_TYPE("(aias)"))) {
        result = withBoundedLists(
            arguments, {std::pair{gsize{0}, &distinctIds}, std::pair{gsize{1}, &knownNames}});
    } else if (name == "EventGroup" &&
               g_variant_is_of_type(arguments, G_VARIANT_TYPE("(a(isvu))"))) {
        result = withBoundedLists(arguments, {std::pair{gsize{0}, &distinctEvents}});
    } else if (name == "AboutToShowGroup" &&
               g_variant_is_of_type(arguments, G_VARIANT_TYPE("(ai)"))) {
        result = withBoundedLists(arguments, {std::pair{gsize{0}, &distinctIds}});
    }
    if (result != nullptr && g_variant_equal(g_variant_ref_sink(result), arguments)) {
        g_variant_unref(result);
        return nullptr;
    }
    return result;
}

GDBusMessage* filter(GDBusMessage* message, const char* menuPath) {
    // A call that names no interface never reaches the menu: the bus library answers it with
    // an error itself.
    if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
        g_strcmp0(g_dbus_message_get_path(message), menuPath) != 0 ||
        g_strcmp0(g_dbus_message_get_interface(message), menuInterface) != 0) {
        return message;
    }
    GVariant* arguments = nullptr;
    try {
        arguments = bounded(g_dbus_message_get_member(message), g_dbus_message_get_body(message));
    } catch (...) {
        // Out of memory while bounding a request: it is not passed on unbounded.
        g_object_unref(message);
        return nullptr;
    }
    if (arguments == nullptr) {
        return message;
    }
    GError* error = nullptr;
    GDBusMessage* replacement = g_dbus_message_copy(message, &error);
    g_object_unref(message);
    if (replacement == nullptr) {
        // Only a message carrying file descriptors can fail to copy, and no menu call does.
        g_clear_error(&error);
        g_variant_unref(arguments);
        return nullptr;
    }
    // The copy shares the original arguments until they are replaced here.
    g_dbus_message_set_body(replacement, arguments);
    g_variant_unref(arguments);
    return replacement;
}

}  // namespace Corvanta::DbusMenuRequests
