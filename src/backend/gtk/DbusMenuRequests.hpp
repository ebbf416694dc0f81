#pragma once

#include <gio/gio.h>

namespace Corvanta {

// Any program on the session bus can call the published menu, and the menu library answers
// whatever it is asked: every property name as often as it is named, every item as often as its
// id comes, an error text naming every unknown id. A long enough list makes an answer larger
// than the bus carries, and the bus then drops the connection, which ends the application. These
// are the bounds put on the requests before the library sees them.
namespace DbusMenuRequests {

// At most this many entries of a request's list are looked at; the rest are dropped. The menu
// has fewer items than this, and the protocol fewer property names.
constexpr gsize listLimit = 64;

// The arguments to pass on for a call of `method` on the menu with `arguments`: null when they
// are within bounds as they are; otherwise new ones (a reference for the caller) that keep the
// first `listLimit` entries of each list, each property name, id and event once, and only
// property names that the protocol defines (the others can be on no item).
GVariant* bounded(const char* method, GVariant* arguments);

// A filter for the connection the menu is published on, run on the bus's own thread: calls to
// the menu at `menuPath` go on with bounded arguments, everything else untouched. Takes the
// message and returns the one to hand on, or null to drop it.
GDBusMessage* filter(GDBusMessage* message, const char* menuPath);

}  // namespace DbusMenuRequests

}  // namespace Corvanta
