#pragma once

#include <gio/gio.h>

namespace Corvanta {

// A connection to the session bus of its own, not the process's shared one: when the bus drops
// it, it is its owner's to replace, and nothing else holds on to the closed one. Blocks while the
// bus is found and the connection made (finding the bus may start a helper process); null with
// `error` set when there is no bus. The caller owns the connection.
GDBusConnection* openOwnSessionBus(GError** error);

}  // namespace Corvanta
