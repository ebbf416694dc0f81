/*
 * Puts the item on the session bus and registers it with the panel's watcher. Control runs through
 * asynchronous callbacks: once connected, the item is exported, the menu's calls are filtered, the
 * bus name is requested, the watcher is watched and the menu is probed. Name, menu and watcher can
 * become ready in any order, so each records its part in the shared state and then tries the
 * registration, which goes out when all three are there. The callbacks hold weak references, so
 * one that comes after the item is gone does nothing.
 */
#include <cstring>

#include "backend/gtk/DbusMenuRequests.hpp"
#include "backend/gtk/SniStatusItemState.hpp"

namespace Corvanta {

using namespace SniNames;

namespace {

// The menu object comes up on its own; until it answers, it is asked again this often.
constexpr guint menuProbeIntervalMs = 50;

// The menu requests that come from a user working the panel's menu.
bool isMenuInteraction(const char* member) {
    // GetLayout is left out: a panel, and the probe below, send it without the user touching the
    // menu.
    for (const char* name : {"AboutToShow", "AboutToShowGroup", "Event", "EventGroup"}) {
        if (std::strcmp(member, name) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The connection is stored before anything is set up on it, so without one there is nothing to
// undo. An id of 0 marks a step that was never reached, as after a failed export.
SniStatusItem::State::~State() {
    if (bus == nullptr) {
        return;
    }
    // The filter runs on the bus's thread and may be at work at this moment. It uses a weak
    // reference of its own, freed by its destroy notify, and not this object.
    if (filterId != 0) {
        g_dbus_connection_remove_filter(bus.get(), filterId);
    }
    if (watchId != 0) {
        g_bus_unwatch_name(watchId);
    }
    if (ownerId != 0) {
        g_bus_unown_name(ownerId);
    }
    // GLib complains when a skeleton that is on no connection is unexported, which is the case
    // after a failed export.
    if (item != nullptr && g_dbus_interface_skeleton_get_connection(
                               G_DBUS_INTERFACE_SKELETON(item.get())) != nullptr) {
        g_dbus_interface_skeleton_unexport(G_DBUS_INTERFACE_SKELETON(item.get()));
    }
}

void SniStatusItem::State::connect() {
    // The process's shared connection: the menu library publishes on it, and the item and its
    // menu must be one bus name for the panel.
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            // Takes over the reference allocated for this one call, so it is freed whether or not
            // the item still lives.
            std::unique_ptr<WeakSniState> weak(static_cast<WeakSniState*>(data));
            GError* error = nullptr;
            GObjectRef<GDBusConnection> connection{g_bus_get_finish(result, &error)};
            const GErrorHolder failure{error};
            withSniState(weak.get(), "verbinding voor het statusicoon", [&](State& state) {
                if (connection == nullptr) {
                    state.log.log("geen sessiebus voor het statusicoon: " +
                                  std::string(failure ? failure->message : "onbekende fout"));
                    state.reportWatcher(WatcherNews::vanished);
                    return;
                }
                state.adopt(std::move(connection));
            });
        },
        new WeakSniState(weak_from_this()));
}

void SniStatusItem::State::adopt(GObjectRef<GDBusConnection> connection) {
    bus = std::move(connection);

    GError* error = nullptr;
    // The export comes before the name and the registration, so a panel that hears of the item
    // finds the object there. If it fails, no name, watch or probe follows and the item never
    // registers.
    if (!g_dbus_interface_skeleton_export(G_DBUS_INTERFACE_SKELETON(item.get()), bus.get(),
                                          itemPath, &error)) {
        const GErrorHolder failure{error};
        log.log("statusicoon niet op de sessiebus te zetten: " + std::string(failure->message));
        reportWatcher(WatcherNews::vanished);
        return;
    }

    // The menu's requests go to the menu library, which keeps them to itself; they are seen
    // here, on the bus's own thread. Their lists are bounded before the library answers them,
    // and the user's work on the menu is passed to the main loop ahead of the request itself.
    filterId = g_dbus_connection_add_filter(
        bus.get(),
        [](GDBusConnection*, GDBusMessage* message, gboolean incoming,
           gpointer data) -> GDBusMessage* {
            // Returning a message lets GDBus carry on with it; what this process sends passes
            // untouched.
            if (!incoming) {
                return message;
            }
            message = DbusMenuRequests::filter(message, menuPath);
            // A null message goes no further, so it must be ruled out before its headers are read.
            // The interface is optional in a method call, hence g_strcmp0; the member is
            // mandatory, so strcmp can take it once the type is checked.
            if (message != nullptr &&
                g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
                g_strcmp0(g_dbus_message_get_path(message), menuPath) == 0 &&
                g_strcmp0(g_dbus_message_get_interface(message), menuInterface) == 0 &&
                isMenuInteraction(g_dbus_message_get_member(message))) {
                // The state belongs to the main loop and this is the bus's thread, so only a copy
                // of the weak reference crosses over. G_PRIORITY_HIGH is -100 and runs before
                // sources at the default priority of 0.
                g_idle_add_full(
                    G_PRIORITY_HIGH,
                    [](gpointer weak) -> gboolean {
                        withSniState(weak, "menu van het statusicoon",
                                     [](State& state) { state.observeInteraction(); });
                        return G_SOURCE_REMOVE;
                    },
                    new WeakSniState(*static_cast<WeakSniState*>(data)), deleteWeakSniState);
            }
            return message;
        },
        new WeakSniState(weak_from_this()), deleteWeakSniState);

    ownerId = g_bus_own_name_on_connection_with_closures(
        bus.get(), busName.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
        g_cclosure_new(G_CALLBACK(+[](GDBusConnection*, const gchar*, gpointer data) {
                           withSniState(data, "naam van het statusicoon", [](State& state) {
                               state.nameOwned = true;
                               state.registerIfReady();
                           });
                       }),
                       new WeakSniState(weak_from_this()),
                       [](gpointer data, GClosure*) { deleteWeakSniState(data); }),
        g_cclosure_new(G_CALLBACK(+[](GDBusConnection*, const gchar* name, gpointer data) {
                           withSniState(data, "naam van het statusicoon", [name](State& state) {
                               // GDBus also calls this when the name could not be had in the first
                               // place; only a name that was held is logged as lost.
                               if (state.nameOwned) {
                                   state.log.log(std::string("busnaam ") + name +
                                                 " van het statusicoon kwijt");
                               }
                               state.nameOwned = false;
                               // Forgetting the registration makes the item register again with
                               // the same watcher if the name comes back; otherwise
                               // registerIfReady would take it as done.
                               state.registeredWith.clear();
                           });
                       }),
                       new WeakSniState(weak_from_this()),
                       [](gpointer data, GClosure*) { deleteWeakSniState(data); }));

    // GDBus calls one of the two handlers for the state it finds at the start, so a session
    // without a watcher gets its log line too. The flags do not ask for a watcher to be started.
    watchId = g_bus_watch_name_on_connection(
        bus.get(), watcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
            withSniState(data, "paneel voor het statusicoon",
                         [owner](State& state) { state.watcherAppeared(owner); });
        },
        [](GDBusConnection*, const gchar*, gpointer data) {
            withSniState(data, "paneel voor het statusicoon",
                         [](State& state) { state.watcherVanished(); });
        },
        new WeakSniState(weak_from_this()), deleteWeakSniState);

    probeMenu();
}

void SniStatusItem::State::probeMenu() {
    // A panel asks for the layout first thing after the registration; the same question, asked
    // of ourselves over the bus, tells when the menu library has published the object.
    static constexpr auto onReply = [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<WeakSniState> weak(static_cast<WeakSniState*>(data));
        GError* error = nullptr;
        const GVariantRef reply{
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error)};
        // Failures are expected until the menu is published, so the error is freed without being
        // logged.
        g_clear_error(&error);
        withSniState(weak.get(), "menu van het statusicoon", [&](State& state) {
            // Only a failed reply uses up a question. From 200, the 200th failure reaches 0 and
            // the item registers anyway, after 199 pauses of 50 ms: just under ten seconds, plus
            // the time the calls take.
            if (reply != nullptr || --state.menuProbesLeft <= 0) {
                if (reply == nullptr) {
                    state.log.log("het menu van het statusicoon antwoordt niet");
                }
                state.menuAnswered = true;
                state.registerIfReady();
                return;
            }
            // The timer needs a weak reference of its own, since the one this reply came with is
            // freed on return.
            g_timeout_add_full(
                G_PRIORITY_DEFAULT, menuProbeIntervalMs,
                [](gpointer again) -> gboolean {
                    withSniState(again, "menu van het statusicoon",
                                 [](State& alive) { alive.probeMenu(); });
                    return G_SOURCE_REMOVE;
                },
                new WeakSniState(state.weak_from_this()), deleteWeakSniState);
        });
    };
    // Sent to the connection's unique name, which exists from the start, while busName may not be
    // owned yet. The arguments ask for the whole tree: from the root 0, to any depth with -1, with
    // no list of property names.
    g_dbus_connection_call(
        bus.get(), g_dbus_connection_get_unique_name(bus.get()), menuPath, menuInterface,
        "GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, onReply, new WeakSniState(weak_from_this()));
}

void SniStatusItem::State::watcherAppeared(const std::string& owner) {
    watcherOwner = owner;
    // A later disappearance is a new absence and is logged again.
    absenceLogged = false;
    registerIfReady();
    reportWatcher(WatcherNews::appeared);
}

void SniStatusItem::State::watcherVanished() {
    // With the owner forgotten, registration waits for the next watcher, and a late refusal from
    // the old one no longer matches.
    watcherOwner.clear();
    registeredWith.clear();
    if (!absenceLogged) {
        absenceLogged = true;
        log.log(
            "geen paneel voor het statusicoon gevonden; het icoon verschijnt zodra er "
            "een is");
    }
    reportWatcher(WatcherNews::vanished);
}

void SniStatusItem::State::registerIfReady() {
    // With the name owned, the menu answered, the watcher at ":1.42" and nothing registered yet,
    // the call goes out; a second pass finds ":1.42" in registeredWith and stops here.
    if (bus == nullptr || !nameOwned || !menuAnswered || watcherOwner.empty() ||
        registeredWith == watcherOwner) {
        return;
    }
    // Set before the reply, so that another trigger in the meantime does not register twice. It
    // stays set after a refusal: the same watcher is not asked again unless it vanishes or the
    // name is lost.
    registeredWith = watcherOwner;
    // The item, and the watcher the registration went to.
    struct Pending {
        WeakSniState weak;
        std::string owner;
    };
    static constexpr auto onReply = [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* error = nullptr;
        const GVariantRef reply{
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error)};
        const GErrorHolder failure{error};
        withSniState(&pending->weak, "aanmelding van het statusicoon", [&](State& state) {
            if (failure) {
                state.log.log("het paneel weigerde het statusicoon: " +
                              std::string(failure->message));
                // Only the watcher there now counts; one that has gone since refuses nothing.
                if (state.watcherOwner == pending->owner) {
                    state.reportWatcher(WatcherNews::refused);
                }
            }
        });
    };
    // Addressed to the owner just seen, so a registration never lands with a later watcher
    // that will get its own.
    g_dbus_connection_call(bus.get(), watcherOwner.c_str(), watcherPath, watcherName,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", busName.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, onReply,
                           new Pending{weak_from_this(), watcherOwner});
}

}  // namespace Corvanta
