#include "platform/gtk/DbusNotificationCenter.hpp"

#include <gio/gio.h>

namespace Corvanta {

namespace {

constexpr const char* busName = "org.freedesktop.Notifications";
constexpr const char* objectPath = "/org/freedesktop/Notifications";
constexpr const char* interfaceName = "org.freedesktop.Notifications";

}  // namespace

struct DbusNotificationCenter::State {
    std::optional<std::vector<std::string>> capabilities;
};

namespace {

// Carries a weak reference through GIO's C callbacks: the answer is dropped when the centre is
// gone.
using WeakState = std::weak_ptr<DbusNotificationCenter::State>;

}  // namespace

DbusNotificationCenter::DbusNotificationCenter() : state(std::make_shared<State>()) {}

std::optional<std::vector<std::string>> DbusNotificationCenter::capabilities() const {
    return state->capabilities;
}

void DbusNotificationCenter::requestAuthorization() {
    static constexpr auto onReply = [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<WeakState> weak(static_cast<WeakState*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply == nullptr) {
            g_clear_error(&error);
            return;
        }
        std::vector<std::string> capabilities;
        GVariantIter* iter = nullptr;
        const gchar* capability = nullptr;
        g_variant_get(reply, "(as)", &iter);
        while (g_variant_iter_next(iter, "&s", &capability)) {
            capabilities.emplace_back(capability);
        }
        g_variant_iter_free(iter);
        g_variant_unref(reply);
        if (auto alive = weak->lock()) {
            alive->capabilities = std::move(capabilities);
        }
    };
    static constexpr auto onBus = [](GObject*, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_finish(result, &error);
        if (bus == nullptr) {
            g_clear_error(&error);
            delete static_cast<WeakState*>(data);
            return;
        }
        g_dbus_connection_call(bus, busName, objectPath, interfaceName, "GetCapabilities", nullptr,
                               G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, onReply,
                               data);
        g_object_unref(bus);
    };
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, onBus, new WeakState(state));
}

}  // namespace Corvanta
