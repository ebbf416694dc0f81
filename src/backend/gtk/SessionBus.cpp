/*
 * Looks up the session bus's address and opens a private connection to it, as an authenticating
 * client that also says Hello, without which the bus would give it no unique name.
 */
#include "backend/gtk/SessionBus.hpp"

#include "backend/gtk/Holders.hpp"

namespace Corvanta {

GDBusConnection* openOwnSessionBus(GError** error) {
    const GText address{g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error)};
    if (address == nullptr) {
        return nullptr;
    }
    return g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, error);
}

}  // namespace Corvanta
