/*
 * Puts the status item on a private session bus and checks what it shows to a panel, a watcher and
 * a bus monitor, each played by a helper with a connection of its own. The helpers collect
 * replies, registrations, signals or raw messages, and the tests compare those with fixed
 * expectations. The item answers from the main loop of the test's own thread, so calls to it are
 * asynchronous and the loop is spun until the answer is in; blocking calls go to the bus daemon.
 * In the bus tests the item lives in an inner block, so it is destroyed before the log, the
 * counters and the connections it works with.
 */
#include "backend/gtk/SniStatusItem.hpp"
#include "glyph/VeskGlyph.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "PrivateSessionBus.hpp"
#include "backend/gtk/DbusMenuExporter.hpp"
#include "backend/gtk/Holders.hpp"
#include "fakes/Recorders.hpp"

namespace Corvanta {
namespace {

using namespace Fakes;

constexpr const char* itemPath = "/StatusNotifierItem";
constexpr const char* itemInterface = "org.kde.StatusNotifierItem";
constexpr const char* menuPath = "/MenuBar";
constexpr const char* menuInterface = "com.canonical.dbusmenu";
// Compared whole with the logged line, so a change of wording in the item has to be made here too.
constexpr const char* noPanelLine =
    "Lumaro: geen paneel voor het statusicoon gevonden; het icoon verschijnt zodra er een is";

// How long the item is watched for something that must not happen: a second registration, a
// second log line. Its bus work takes a few milliseconds here.
constexpr double quietPeriod = 0.5;

// The process id and a fixed 1 make up the end of the name: process 4321 gives
// "org.kde.StatusNotifierItem-4321-1". Each test creates a single item, and the number is expected
// to stay 1 for later tests in the same process, which start a bus of their own.
std::string itemName() {
    return "org.kde.StatusNotifierItem-" + std::to_string(static_cast<long>(getpid())) + "-1";
}

// Opens a new connection on each call instead of sharing the process's one, so each helper has a
// unique name of its own and can be closed alone. The message bus flag makes GLib say Hello,
// without which the bus gives no unique name and serves no calls. The caller owns the reference
// and has to close the connection.
GDBusConnection* connectTo(const std::string& address) {
    return g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

// A reply, or the error that came instead.
struct Answer {
    // Null when the call failed.
    GVariantRef reply;
    // Empty when a reply came.
    std::string error;
};

// The panel's side: a connection of its own that calls the item as a panel does.
class PanelConnection {
  public:
    explicit PanelConnection(const std::string& address) : connection(connectTo(address)) {}
    ~PanelConnection() {
        // The callbacks hold a bare pointer to the caller's vector, so they are taken off before
        // the connection is let go.
        for (const guint id : subscriptions) {
            g_dbus_connection_signal_unsubscribe(connection, id);
        }
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
    // The destructor closes and releases a raw pointer; a copy would do both a second time.
    PanelConnection(const PanelConnection&) = delete;
    PanelConnection& operator=(const PanelConnection&) = delete;

    // A failed lookup counts as no owner, since ownerOf gives an empty string for it.
    bool hasOwner(const std::string& name) { return !ownerOf(name).empty(); }

    // Blocking works here because the bus daemon answers, not the item. The result is the unique
    // name behind a well-known one, such as ":1.7", or empty when the bus answers with an error,
    // as it does for a name nobody owns.
    std::string ownerOf(const std::string& name) {
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetNameOwner", g_variant_new("(s)", name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
            nullptr, nullptr);
        if (reply == nullptr) {
            return {};
        }
        const gchar* owner = nullptr;
        g_variant_get(reply, "(&s)", &owner);
        // "&s" lends a pointer into the reply, so the text is copied before the reply is released.
        std::string result = owner;
        g_variant_unref(reply);
        return result;
    }

    // Calls without waiting, as the item answers only while the test runs the main loop; true
    // once an answer that is not an error has come.
    void call(const std::string& name, const char* path, const char* interface, const char* method,
              GVariant* parameters, bool& answered) {
        // The callback keeps the address of `answered`, so that variable has to live until the
        // answer comes. An error leaves it false, which a waiting caller sees as no answer.
        // Floating parameters are taken over by the call.
        g_dbus_connection_call(
            connection, name.c_str(), path, interface, method, parameters, nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                GVariant* reply =
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                *static_cast<bool*>(data) = reply != nullptr;
                if (reply != nullptr) {
                    g_variant_unref(reply);
                }
            },
            &answered);
    }

    // Calls and runs the main loop until the answer has come.
    Answer ask(const std::string& name, const char* path, const char* interface, const char* method,
               GVariant* parameters) {
        // Shared with the callback by address while the loop below spins. `done` is kept apart
        // from the answer because an error is an answer too: a null reply alone could mean "not
        // yet" or "failed".
        struct Pending {
            bool done = false;
            Answer answer;
        } pending;
        g_dbus_connection_call(
            connection, name.c_str(), path, interface, method, parameters, nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto& waiting = *static_cast<Pending*>(data);
                GError* error = nullptr;
                // The finished call hands over its reference, or null with `error` set; the
                // error's text is copied before the error is freed.
                waiting.answer.reply.reset(
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
                if (error != nullptr) {
                    waiting.answer.error = error->message;
                    g_error_free(error);
                }
                waiting.done = true;
            },
            &pending);
        EXPECT_TRUE(spinUntil([&] { return pending.done; })) << method << ": no answer";
        // A member of a local variable is not moved on return by itself, hence the explicit move.
        return std::move(pending.answer);
    }

    // Every property of the item, as a panel reads them at registration.
    GVariantRef itemProperties(const std::string& name) {
        // GetAll replies with a tuple that holds one dictionary, so child 0 is the a{sv} itself.
        // The child is a reference of its own and outlives the answer it was taken from.
        Answer answer = ask(name, itemPath, "org.freedesktop.DBus.Properties", "GetAll",
                            g_variant_new("(s)", itemInterface));
        EXPECT_EQ(answer.error, "");
        if (answer.reply == nullptr) {
            // An empty dictionary stands in after a failure, so callers can look properties up
            // without a null check and report them as missing. The new array is floating; sinking
            // it gives the holder a full reference to release.
            return GVariantRef{
                g_variant_ref_sink(g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0))};
        }
        return GVariantRef{g_variant_get_child_value(answer.reply.get(), 0)};
    }

    // The signals of the item's interface, by member name, with their arguments printed.
    void recordItemSignals(std::vector<std::pair<std::string, std::string>>& into) {
        // No sender is given, only the interface and path, so a panel can subscribe before the
        // item exists. Signals of other interfaces on the same path, such as PropertiesChanged,
        // are not recorded. The vector is written to while the main loop runs and has to outlive
        // that.
        subscriptions.push_back(g_dbus_connection_signal_subscribe(
            connection, nullptr, itemInterface, nullptr, itemPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* member,
               GVariant* parameters, gpointer data) {
                gchar* printed = g_variant_print(parameters, FALSE);
                static_cast<std::vector<std::pair<std::string, std::string>>*>(data)->emplace_back(
                    member, printed);
                g_free(printed);
            },
            &into, nullptr));
    }

  private:
    GDBusConnection* connection;
    std::vector<guint> subscriptions;
};

// A panel's watcher on a connection of its own: it owns the watcher's name while it runs and
// keeps every registration it is sent. Stopping it closes its connection, as a panel that quits
// or crashes does.
class FakeWatcher {
  public:
    struct Registration {
        // The caller's unique name, filled in by the bus and not by the caller.
        std::string sender;
        // The argument of the call: the name the item wants to be reached by.
        std::string service;
    };

    // A watcher that `refuses` answers every registration with an error, after keeping it.
    explicit FakeWatcher(const std::string& address, bool refuses = false)
        : refuses(refuses), connection(connectTo(address)) {
        static constexpr const char* xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  </interface>
</node>)xml";
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable{
            [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
                const gchar* service = nullptr;
                g_variant_get(parameters, "(&s)", &service);
                auto* watcher = static_cast<FakeWatcher*>(data);
                // Kept before the answer is sent, so a test that sees a registration cannot take
                // it that the item has had its reply yet.
                watcher->registrations.push_back({sender, service});
                if (watcher->refuses) {
                    g_dbus_method_invocation_return_dbus_error(
                        invocation, "org.freedesktop.DBus.Error.Failed", "no room");
                    // The error has finished the invocation, and an invocation takes just one
                    // answer.
                    return;
                }
                // A null value makes an empty reply, as the method has no output arguments.
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr,
            nullptr,
            {}};
        // The object is in place before the name is asked for. An item may call as soon as the
        // name has an owner, and would get an unknown object error the other way round.
        objectId =
            g_dbus_connection_register_object(connection, "/StatusNotifierWatcher",
                                              node->interfaces[0], &vtable, this, nullptr, nullptr);
        // The registered object holds its own reference to the interface description, so the
        // parsed tree can go.
        g_dbus_node_info_unref(node);
        // Flags of 0 let the bus queue the request when the name is taken. A second watcher
        // started while another still owns the name would wait in line without an error and get no
        // registrations.
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 0u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply != nullptr) {
            g_variant_unref(reply);
        }
        uniqueName = g_dbus_connection_get_unique_name(connection);
    }
    ~FakeWatcher() { stop(); }
    FakeWatcher(const FakeWatcher&) = delete;
    FakeWatcher& operator=(const FakeWatcher&) = delete;

    // May be called more than once: a null connection marks a watcher that has stopped, and the
    // destructor calls it again after a test has. Closing the connection makes the bus release the
    // name and announce the change of owner, which is how the item finds out.
    void stop() {
        if (connection == nullptr) {
            return;
        }
        g_dbus_connection_unregister_object(connection, objectId);
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
        connection = nullptr;
    }

    // Appended to from the main loop of the thread that made the watcher, so unlike the monitor's
    // list it needs no lock.
    std::vector<Registration> registrations;
    std::string uniqueName;

  private:
    bool refuses;
    // Null once stopped.
    GDBusConnection* connection;
    guint objectId = 0;
};

// Every message on the bus, in the order the bus passed them on, as a monitor sees them.
class BusMonitor {
  public:
    // Holds copies, since the GDBus message is released as soon as it has been looked at. Header
    // fields a message lacks become empty strings: a reply has no path or member.
    struct Message {
        GDBusMessageType type;
        std::string sender;
        std::string destination;
        std::string path;
        std::string member;
        // Counted by each sender for itself, so it names a message only together with its sender.
        guint32 serial;
        // The serial of the call that this message answers; 0 when it is not a reply.
        guint32 replySerial;
    };

    // The filter goes in before BecomeMonitor is called, so no message can slip past between the
    // two. The call blocks until the bus has agreed, so whatever is sent after the constructor
    // returns is recorded.
    explicit BusMonitor(const std::string& address) : connection(connectTo(address)) {
        filterId = g_dbus_connection_add_filter(
            connection,
            [](GDBusConnection*, GDBusMessage* message, gboolean incoming,
               gpointer data) -> GDBusMessage* {
                auto& monitor = *static_cast<BusMonitor*>(data);
                if (!monitor.monitoring) {
                    // The first answer is the bus's to BecomeMonitor; everything after it is
                    // what the bus shows the monitor.
                    const GDBusMessageType type = g_dbus_message_get_message_type(message);
                    // Hello was answered before the filter was added, so the next incoming reply
                    // belongs to BecomeMonitor. The outgoing call itself and signals such as
                    // NameAcquired leave the flag as it is.
                    monitor.monitoring = incoming && (type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN ||
                                                      type == G_DBUS_MESSAGE_TYPE_ERROR);
                    // Passed on untouched, because the blocking call below is waiting for this
                    // reply and would not end if it were swallowed.
                    return message;
                }
                if (incoming) {
                    const auto text = [](const char* value) {
                        return std::string(value == nullptr ? "" : value);
                    };
                    // Filters run on GDBus's worker thread while the test reads the list from its
                    // own.
                    const std::lock_guard<std::mutex> hold(monitor.lock);
                    monitor.messages.push_back({g_dbus_message_get_message_type(message),
                                                text(g_dbus_message_get_sender(message)),
                                                text(g_dbus_message_get_destination(message)),
                                                text(g_dbus_message_get_path(message)),
                                                text(g_dbus_message_get_member(message)),
                                                g_dbus_message_get_serial(message),
                                                g_dbus_message_get_reply_serial(message)});
                }
                // What a monitor is shown is not for it to answer.
                g_object_unref(message);
                // A filter owns the message it is given, so dropping one takes both the release
                // above and the null here. Passed on, a method call meant for someone else would
                // be answered with an error by GDBus, and the bus disconnects a monitor that
                // sends.
                return nullptr;
            },
            this, nullptr);
        // The empty list of match rules asks for all messages.
        GVariant* reply =
            g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus.Monitoring", "BecomeMonitor",
                                        g_variant_new("(@asu)", g_variant_new_strv(nullptr, 0), 0u),
                                        nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply != nullptr) {
            g_variant_unref(reply);
        }
    }
    ~BusMonitor() {
        // The filter holds a bare pointer to this object, so it is removed before anything else
        // goes.
        g_dbus_connection_remove_filter(connection, filterId);
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
    BusMonitor(const BusMonitor&) = delete;
    BusMonitor& operator=(const BusMonitor&) = delete;

    // Returns a copy, so the caller can walk it without the lock while new messages still come in.
    std::vector<Message> seen() {
        const std::lock_guard<std::mutex> hold(lock);
        return messages;
    }

  private:
    GDBusConnection* connection;
    guint filterId = 0;
    // Only the bus's worker thread touches it.
    bool monitoring = false;
    // Guards `messages`, which the worker thread fills and the test thread copies.
    std::mutex lock;
    std::vector<Message> messages;
};

// Whether `caller` had an answer to a GetLayout of its own menu before it registered.
bool menuAnsweredBeforeRegistering(const std::vector<BusMonitor::Message>& messages,
                                   const std::string& caller) {
    // Serials of the caller's GetLayout calls met so far. The list is walked in bus order and the
    // first deciding message settles it: a call with serial 9, a return with reply serial 9 and
    // then the registration give true; with the registration ahead of the return it is false.
    std::set<guint32> probes;
    for (const BusMonitor::Message& message : messages) {
        if (message.type != G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
            message.type != G_DBUS_MESSAGE_TYPE_METHOD_RETURN) {
            // Leaves out signals and error replies, so a GetLayout that failed does not count as
            // answered.
            continue;
        }
        if (message.member == "RegisterStatusNotifierItem" && message.sender == caller) {
            // Registered with no answer seen so far. Only a call can match, as replies carry no
            // member name.
            return false;
        }
        if (message.type == G_DBUS_MESSAGE_TYPE_METHOD_CALL && message.member == "GetLayout" &&
            message.path == menuPath && message.sender == caller) {
            probes.insert(message.serial);
        }
        // Serials repeat between connections, so the reply has to be addressed to the caller as
        // well as match one of its serials.
        if (message.type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN && message.destination == caller &&
            probes.contains(message.replySerial)) {
            return true;
        }
    }
    // Neither an answered probe nor a registration was seen.
    return false;
}

// Fills in just the title and the action; the other fields keep their defaults until the caller
// sets them.
MenuEntry entry(const char* title, std::function<void()> action) {
    MenuEntry made;
    made.title = title;
    made.action = std::move(action);
    return made;
}

// Clicks and menus being opened or used have to reach the observer once per request; the wheel,
// the activation token and a plain layout read must not, since they do not show that the user
// wants something. The click action runs for both mouse buttons, and an entry's action runs only
// when it is chosen.
TEST(SniStatusItem, ThePanelsRequestsFromTheUserReachTheObserverAndTheirActions) {
    PrivateSessionBus bus;
    PanelConnection panel(bus.address());
    RecordingLog log;
    int interactions = 0;
    int clicks = 0;
    int chosen = 0;
    {
        SniStatusItem item(log);
        item.setInteractionObserver([&] { ++interactions; });
        item.create(" \u2026", "tip", VeskGlyph::picture(), [&] { ++clicks; });
        Menu menu;
        menu.entries = {entry("First", [&] { ++chosen; }), entry("Second", [] {})};
        item.setMenu(menu);

        const std::string name = itemName();
        // No watcher runs in this test. The item takes its bus name without one, and the calls
        // below need only that name.
        ASSERT_TRUE(spinUntil([&] { return panel.hasOwner(name); }));

        // The three counts are the increases expected from this row alone, not running totals.
        struct Row {
            const char* what;
            const char* path;
            const char* interface;
            const char* method;
            // A function and not a value, because the call consumes the floating variant; each is
            // built just before it is sent.
            std::function<GVariant*()> parameters;
            int interactions;
            int clicks;
            int chosen;
        };
        const Row rows[] = {
            {"left click", itemPath, itemInterface, "Activate",
             [] { return g_variant_new("(ii)", 5, 5); }, 1, 1, 0},
            {"middle click", itemPath, itemInterface, "SecondaryActivate",
             [] { return g_variant_new("(ii)", 5, 5); }, 1, 1, 0},
            {"wheel", itemPath, itemInterface, "Scroll",
             [] { return g_variant_new("(is)", 120, "vertical"); }, 0, 0, 0},
            {"activation token", itemPath, itemInterface, "ProvideXdgActivationToken",
             [] { return g_variant_new("(s)", "token"); }, 0, 0, 0},
            {"layout read", menuPath, menuInterface, "GetLayout",
             [] { return g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)); }, 0, 0,
             0},
            {"menu about to open", menuPath, menuInterface, "AboutToShow",
             [] { return g_variant_new("(i)", 0); }, 1, 0, 0},
            {"menus about to open", menuPath, menuInterface, "AboutToShowGroup",
             [] {
                 const gint32 ids[] = {0};
                 return g_variant_new("(@ai)", g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, ids,
                                                                         2, sizeof(gint32)));
             },
             1, 0, 0},
            {"entry chosen", menuPath, menuInterface, "Event",
             [] { return g_variant_new("(isvu)", 1, "clicked", g_variant_new_int32(0), 0u); }, 1, 0,
             1},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            // The counters run on through all rows, so each row is judged by the difference from
            // here.
            const int interactionsBefore = interactions, clicksBefore = clicks,
                      chosenBefore = chosen;
            bool answered = false;
            panel.call(name, row.path, row.interface, row.method, row.parameters(), answered);
            EXPECT_TRUE(spinUntil([&] { return answered; })) << "no answer";
            // Deferred work has had its turns.
            spinFor(0.1);
            EXPECT_EQ(interactions - interactionsBefore, row.interactions);
            EXPECT_EQ(clicks - clicksBefore, row.clicks);
            EXPECT_EQ(chosen - chosenBefore, row.chosen);
        }
    }
    // What the bus still holds of the item lets go on the loop's next turns.
    spinFor(0.2);
}

// An item with a menu of each kind of entry, on the private bus.
struct ItemOnTheBus {
    // Builds one entry for each case the menu has to publish: plain, switched off, switched on,
    // separator, with a shortcut, and with an extra modifier. `expectedLayout` lists the same six
    // in the same order, so the two have to change together.
    explicit ItemOnTheBus(SystemLog& log, const char* title = " \u2026") : item(log) {
        item.create(title, "Klik: openen", VeskGlyph::picture(), [] {});
        MenuEntry toggle = entry("Compact", [] {});
        toggle.state = MenuState::off;
        MenuEntry checked = entry("Auto_hide", [] {});
        checked.state = MenuState::on;
        MenuEntry keyed = entry("Herladen", [] {});
        keyed.keyEquivalent = "r";
        MenuEntry shifted = entry("Alles", [] {});
        shifted.keyEquivalent = ",";
        shifted.extraModifiers = modifierShift;
        Menu menu;
        menu.entries = {entry("Toon", [] {}),   toggle, checked,
                        MenuEntry::separator(), keyed,  shifted};
        item.setMenu(menu);
    }
    SniStatusItem item;
};

// Counts what this watcher has received since it was made. More than `count` passes as well; the
// tests look for surplus registrations with an exact check after the quiet period.
bool waitForRegistrations(const FakeWatcher& watcher, std::size_t count) {
    return spinUntil([&] { return watcher.registrations.size() >= count; });
}

// The menu's top level as a panel reads it: each child's properties, printed, in order.
std::vector<std::string> menuLayout(PanelConnection& panel) {
    // Parent 0 is the root of the menu, depth -1 asks for all levels, and the empty list of names
    // asks for every property.
    Answer answer = panel.ask(itemName(), menuPath, menuInterface, "GetLayout",
                              g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    std::vector<std::string> children;
    if (answer.reply == nullptr) {
        // Marks the test as failed but lets it go on with an empty list, so a comparison after it
        // fails as well instead of reading a null reply.
        ADD_FAILURE() << "GetLayout: " << answer.error;
        return children;
    }
    // The reply is a revision followed by the root node, and a node is its id, its properties and
    // its children. So child 1 is the root and the root's child 2 is the list, in which each child
    // node is wrapped in a variant.
    GVariantRef root{g_variant_get_child_value(answer.reply.get(), 1)};
    GVariantRef list{g_variant_get_child_value(root.get(), 2)};
    for (gsize i = 0; i < g_variant_n_children(list.get()); ++i) {
        GVariantRef boxed{g_variant_get_child_value(list.get(), i)};
        GVariantRef child{g_variant_get_variant(boxed.get())};
        GVariantRef properties{g_variant_get_child_value(child.get(), 1)};
        // Sorted by name, so the printout does not hang on the order the library keeps them in.
        std::map<std::string, std::string> sorted;
        GVariantIter iter;
        g_variant_iter_init(&iter, properties.get());
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
            gchar* printed = g_variant_print(value, FALSE);
            sorted[key] = printed;
            g_free(printed);
            // The iterator lends the key but hands out a new reference to the value on each round.
            g_variant_unref(value);
        }
        std::string line;
        for (const auto& [name, printed] : sorted) {
            // Left out whether the menu publishes them or not, so the expected lines do not depend
            // on it.
            if (name == "visible" || name == "enabled") {
                continue;
            }
            if (!line.empty()) {
                line += " ";
            }
            line += name;
            line += "=";
            line += printed;
        }
        children.push_back(line);
    }
    return children;
}

// What menuLayout gives for the menu of ItemOnTheBus. The underscore in "Auto_hide" is doubled,
// the states off and on read as 0 and 1, and a shortcut lists its modifiers before the key, with
// "," under its key name. Plain entries show a label and nothing about toggling.
const std::vector<std::string> expectedLayout = {
    "label='Toon'",
    "label='Compact' toggle-state=0 toggle-type='checkmark'",
    "label='Auto__hide' toggle-state=1 toggle-type='checkmark'",
    "type='separator'",
    "label='Herladen' shortcut=[['Control', 'r']]",
    "label='Alles' shortcut=[['Control', 'Shift', 'comma']]",
};

TEST(SniRegistration, RegistersItsOwnNameOnceWithTheWatcherWithItsMenuReady) {
    PrivateSessionBus bus;
    // Made ahead of the item, as a monitor is shown only what passes after it has started.
    BusMonitor monitor(bus.address());
    PanelConnection panel(bus.address());
    FakeWatcher watcher(bus.address());
    RecordingLog log;
    {
        ItemOnTheBus shown(log);
        ASSERT_TRUE(waitForRegistrations(watcher, 1));
        // A copy, because the vector may grow and move its elements while the calls below spin the
        // loop.
        const FakeWatcher::Registration registration = watcher.registrations.front();
        EXPECT_EQ(registration.service, itemName());
        EXPECT_EQ(registration.sender, panel.ownerOf(itemName()))
            << "the name registered is not the registering connection's own";
        // A panel's first question after the registration is the item's own before it: the menu
        // had answered it, and answers it in full.
        EXPECT_TRUE(menuAnsweredBeforeRegistering(monitor.seen(), registration.sender));
        EXPECT_EQ(menuLayout(panel), expectedLayout);
        spinFor(quietPeriod);
        EXPECT_EQ(watcher.registrations.size(), 1u) << "registered more than once";
        // With a watcher present from the start, the line about a missing panel must not appear.
        EXPECT_EQ(log.lines, std::vector<std::string>{});
    }
    spinFor(0.2);
}

// Panels that restart never ask items to come back: the item sees the watcher's name change
// hands and registers with each new owner, under the same name.
TEST(SniRegistration, RegistersAgainWithEachNewOwnerOfTheWatchersName) {
    PrivateSessionBus bus;
    PanelConnection panel(bus.address());
    RecordingLog log;
    {
        // Held by pointer so the loop can put a new watcher in its place; a FakeWatcher can be
        // neither copied nor moved.
        auto first = std::make_unique<FakeWatcher>(bus.address());
        ItemOnTheBus shown(log);
        ASSERT_TRUE(waitForRegistrations(*first, 1));
        for (int restart = 1; restart <= 2; ++restart) {
            SCOPED_TRACE(restart);
            // Stopped explicitly, because the assignment below builds the new watcher before it
            // destroys the old one. Without this and the wait for the name to be free, the new one
            // would be queued behind the old.
            first->stop();
            ASSERT_TRUE(
                spinUntil([&] { return !panel.hasOwner("org.kde.StatusNotifierWatcher"); }));
            first = std::make_unique<FakeWatcher>(bus.address());
            ASSERT_TRUE(waitForRegistrations(*first, 1)) << "no registration with the new watcher";
            EXPECT_EQ(first->registrations.front().service, itemName());
            EXPECT_EQ(menuLayout(panel), expectedLayout);
            spinFor(quietPeriod);
            // Each new watcher starts with an empty list, so exactly one registration is expected
            // every time and not a growing count.
            EXPECT_EQ(first->registrations.size(), 1u);
        }
    }
    spinFor(0.2);
}

// Covers both halves of a late panel: the wait, with its single log line, and the registration
// that follows without the item being made again.
TEST(SniRegistration, WithoutAWatcherLogsOneLineAndRegistersWhenOneComes) {
    PrivateSessionBus bus;
    PanelConnection panel(bus.address());
    RecordingLog log;
    {
        ItemOnTheBus shown(log);
        ASSERT_TRUE(spinUntil([&] { return !log.lines.empty(); }));
        spinFor(quietPeriod);
        EXPECT_EQ(log.lines, std::vector<std::string>{noPanelLine});
        // The item is on the bus all the same, for a panel that looks for it itself.
        EXPECT_TRUE(panel.hasOwner(itemName()));

        FakeWatcher watcher(bus.address());
        ASSERT_TRUE(waitForRegistrations(watcher, 1)) << "no registration once a watcher came";
        EXPECT_EQ(watcher.registrations.front().service, itemName());
        spinFor(quietPeriod);
        EXPECT_EQ(watcher.registrations.size(), 1u);
        // The watcher's arrival neither repeats the line nor adds another.
        EXPECT_EQ(log.lines, std::vector<std::string>{noPanelLine});
    }
    spinFor(0.2);
}

// What the item tells of the watcher is what the choice between it and a tray icon is made
// from: none at first, one that comes, goes, and one that refuses the item.
TEST(SniRegistration, TellsOfTheWatcherComingGoingAndRefusing) {
    using News = SniStatusItem::WatcherNews;
    PrivateSessionBus bus;
    RecordingLog log;
    std::vector<News> news;
    {
        SniStatusItem item(log);
        // Set before create, so that the first news cannot be missed.
        item.setWatcherObserver([&](News told) { news.push_back(told); });
        item.create(" \u2026", "tip", VeskGlyph::picture(), [] {});
        ASSERT_TRUE(spinUntil([&] { return !news.empty(); }));
        // Having no watcher at the start is told as vanished, although none was there before.
        EXPECT_EQ(news, std::vector<News>{News::vanished});
        {
            FakeWatcher watcher(bus.address());
            ASSERT_TRUE(waitForRegistrations(watcher, 1));
            // No extra spin before this check: the item has to have told of the watcher by the
            // time its registration arrives.
            EXPECT_EQ(news, (std::vector<News>{News::vanished, News::appeared}));
        }
        // The third piece of news comes from the watcher's destructor at the end of the block,
        // which closes its connection.
        ASSERT_TRUE(spinUntil([&] { return news.size() >= 3; }));
        FakeWatcher refusing(bus.address(), true);
        ASSERT_TRUE(waitForRegistrations(refusing, 1));
        // The watcher keeps the registration before it sends the error, so the refusal is waited
        // for separately. It follows another `appeared`, since the item learns of it only from the
        // reply.
        ASSERT_TRUE(spinUntil([&] { return news.size() >= 5; }));
        spinFor(quietPeriod);
        EXPECT_EQ(news, (std::vector<News>{News::vanished, News::appeared, News::vanished,
                                           News::appeared, News::refused}));
    }
    spinFor(0.2);
}

// Each property as a panel reads it, printed in D-Bus's own notation.
TEST(SniProperties, ThePanelReadsTheItemsPropertiesAndIsToldOfNewTitles) {
    PrivateSessionBus bus;
    PanelConnection panel(bus.address());
    FakeWatcher watcher(bus.address());
    RecordingLog log;
    std::vector<std::pair<std::string, std::string>> signalsSeen;
    panel.recordItemSignals(signalsSeen);
    {
        ItemOnTheBus shown(log, " \u20BF 67.123");
        ASSERT_TRUE(waitForRegistrations(watcher, 1));

        // Reads all properties afresh on each call, so it shows the item's state at that moment.
        // Types are printed where the text alone would leave them open, hence "uint32 0" and
        // "@a(iiay) []" in the rows.
        const auto printed = [&](const char* name) {
            GVariantRef properties = panel.itemProperties(itemName());
            GVariantRef value{g_variant_lookup_value(properties.get(), name, nullptr)};
            if (value == nullptr) {
                return std::string("<missing>");
            }
            GText text{g_variant_print(value.get(), TRUE)};
            return std::string(text.get());
        };
        const std::pair<const char*, const char*> rows[] = {
            {"Category", "'ApplicationStatus'"},
            {"Id", "'lumaro'"},
            {"Title", "'Lumaro'"},
            {"Status", "'Active'"},
            {"WindowId", "0"},
            {"IconName", "''"},
            {"OverlayIconName", "''"},
            {"AttentionIconName", "''"},
            {"OverlayIconPixmap", "@a(iiay) []"},
            {"AttentionIconPixmap", "@a(iiay) []"},
            {"ItemIsMenu", "false"},
            {"Menu", "objectpath '/MenuBar'"},
            {"XAyatanaLabel", "' \u20bf 67.123'"},
            {"XAyatanaLabelGuide", "' \u20bf 000.000  \u039e 00.000,0'"},
            {"XAyatanaOrderingIndex", "uint32 0"},
            {"ToolTip", "('', @a(iiay) [], ' \u20bf 67.123', 'Klik: openen')"},
        };
        for (const auto& [name, expected] : rows) {
            EXPECT_EQ(printed(name), expected) << name;
        }

        // The glyph at each size panels draw icons at, at 1x and 2x, square and four bytes a
        // pixel; its pixels are the canvas's concern.
        GVariantRef properties = panel.itemProperties(itemName());
        // Gives null for a property of another type as well as for a missing one.
        GVariantRef pixmaps{
            g_variant_lookup_value(properties.get(), "IconPixmap", G_VARIANT_TYPE("a(iiay)"))};
        ASSERT_NE(pixmaps, nullptr);
        std::vector<int> sizes;
        for (gsize i = 0; i < g_variant_n_children(pixmaps.get()); ++i) {
            gint32 width = 0;
            gint32 height = 0;
            GVariant* data = nullptr;
            g_variant_get_child(pixmaps.get(), i, "(ii@ay)", &width, &height, &data);
            EXPECT_EQ(height, width);
            // A picture 22 pixels wide has to hold 22 * 22 * 4 = 1936 bytes. The cast widens the
            // first factor, so the whole product is computed as gsize.
            EXPECT_EQ(g_variant_n_children(data), static_cast<gsize>(width) * height * 4);
            g_variant_unref(data);
            sizes.push_back(width);
        }
        // The order in which the item lists the sizes is not part of what is checked.
        std::sort(sizes.begin(), sizes.end());
        // 16, 22, 24, 32 and 48 with their doubles make ten values, but 32 and 48 occur in both
        // groups and are expected once, which leaves eight.
        EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 44, 48, 64, 96}));

        // A new title: the panel is told, and reads it in the label and the tool tip.
        shown.item.setTitle(" \u20BF 67.124");
        // A title change makes two signals, in this order. The first carries the new label and its
        // guide, which stays the same from 67.123 to 67.124; the second carries nothing, so a
        // panel has to read the tool tip again.
        ASSERT_TRUE(spinUntil([&] { return signalsSeen.size() >= 2; }));
        EXPECT_EQ(
            signalsSeen,
            (std::vector<std::pair<std::string, std::string>>{
                {"XAyatanaNewLabel", "(' \u20bf 67.124', ' \u20bf 000.000  \u039e 00.000,0')"},
                {"NewToolTip", "()"}}));
        EXPECT_EQ(printed("XAyatanaLabel"), "' \u20bf 67.124'");
        EXPECT_EQ(printed("ToolTip"), "('', @a(iiay) [], ' \u20bf 67.124', 'Klik: openen')");
        // The same title again is nothing to tell.
        shown.item.setTitle(" \u20BF 67.124");
        spinFor(quietPeriod);
        EXPECT_EQ(signalsSeen.size(), 2u);

        // The error has to come back as an answer: `ask` then returns a null reply together with
        // the error's text.
        Answer unknown = panel.ask(itemName(), itemPath, "org.freedesktop.DBus.Properties", "Get",
                                   g_variant_new("(ss)", itemInterface, "NoSuchProperty"));
        EXPECT_EQ(unknown.reply, nullptr);
        EXPECT_NE(unknown.error, "");
    }
    spinFor(0.2);
}

// The second menu differs in a state, in its length and in its entries, so anything left over from
// the first would show in the comparison.
TEST(SniMenu, ThePanelReadsTheMenuLayoutAndEachNewOne) {
    PrivateSessionBus bus;
    PanelConnection panel(bus.address());
    FakeWatcher watcher(bus.address());
    RecordingLog log;
    {
        ItemOnTheBus shown(log);
        ASSERT_TRUE(waitForRegistrations(watcher, 1));
        EXPECT_EQ(menuLayout(panel), expectedLayout);

        MenuEntry turnedOn = entry("Compact", [] {});
        turnedOn.state = MenuState::on;
        Menu menu;
        menu.entries = {turnedOn, MenuEntry::separator(), entry("Stop", [] {})};
        shown.item.setMenu(menu);
        const std::vector<std::string> changed = {
            "label='Compact' toggle-state=1 toggle-type='checkmark'",
            "type='separator'",
            "label='Stop'",
        };
        // Each round asks for the layout over the bus and so spins the loop inside the outer wait.
        // An older layout only leads to another round, but a GetLayout that fails in any round
        // fails the test.
        EXPECT_TRUE(spinUntil([&] { return menuLayout(panel) == changed; }))
            << ::testing::PrintToString(menuLayout(panel));
    }
    spinFor(0.2);
}

// Letters and digits name themselves, a capital gives the same name as its small letter, and
// punctuation gets the name of its key, as "," does in `expectedLayout`. No key gives no name.
TEST(DbusMenuKeys, KeyEquivalentsBecomeTheKeysNames) {
    const std::pair<const char*, const char*> rows[] = {
        {"r", "r"},     {"R", "r"},         {",", "comma"},       {"q", "q"}, {".", "period"},
        {"/", "slash"}, {";", "semicolon"}, {"[", "bracketleft"}, {"1", "1"}, {"", ""},
    };
    for (const auto& [key, name] : rows) {
        EXPECT_EQ(keyNameFor(key), name) << key;
    }
}

// In a dbusmenu label a single underscore marks the access key and a double one shows as an
// underscore. So each is doubled, neighbours included: "__" becomes "____". All other characters,
// non-ASCII ones too, pass through unchanged.
TEST(DbusMenuLabels, UnderscoresShowAsThemselves) {
    const std::pair<const char*, const char*> rows[] = {
        {"Toon / verberg overlay (\u2325\u2318_)", "Toon / verberg overlay (\u2325\u2318__)"},
        {"a_b_c", "a__b__c"},
        {"__", "____"},
        {"Herladen", "Herladen"},
        {"", ""},
    };
    for (const auto& [title, label] : rows) {
        EXPECT_EQ(publishedLabel(title), label) << title;
    }
}

}  // namespace
}  // namespace Corvanta
