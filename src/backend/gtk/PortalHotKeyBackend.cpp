/*
 * Registers a shortcut through a chain of asynchronous D-Bus calls, in which each reply or signal
 * starts the next step. registerCombination ends the previous registration and calls start;
 * versionKnown, ownerKnown, createSession, responded, bind and responded again then follow until
 * the step is bound. A refusal or error along the way ends in fallBack, which clears the portal
 * side and gives the same key to the other backend. Progress lives in a shared State: callbacks
 * hold weak references to it, and those for replies and Responses also carry the attempt number,
 * so a late answer to a replaced registration does nothing.
 */
#include "backend/gtk/PortalHotKeyBackend.hpp"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include <utility>

#include "backend/PortalShortcut.hpp"
#include "backend/gtk/CallbackBarrier.hpp"
#include "backend/gtk/Holders.hpp"
#include "backend/gtk/SessionBus.hpp"
#include "backend/gtk/XKeycode.hpp"
#include "common/WeakCallback.hpp"

namespace Corvanta {

namespace {

constexpr const char* requestInterface = "org.freedesktop.portal.Request";
constexpr const char* sessionInterface = "org.freedesktop.portal.Session";
constexpr const char* callbackName = "sneltoets via de desktop";

// A string entry of an a{sv}; empty when it is missing or of another type.
std::string textEntry(GVariant* dictionary, const char* key) {
    // Both lookups lend a pointer into the dictionary, so the text is copied on return. Object
    // paths are a GVariant type of their own, which "&s" does not match; the second lookup takes a
    // handle sent as a path.
    const char* text = nullptr;
    if (g_variant_lookup(dictionary, key, "&s", &text) ||
        g_variant_lookup(dictionary, key, "&o", &text)) {
        return text;
    }
    return {};
}

// The trigger_description of our shortcut in a list of shortcuts, a(sa{sv}); empty when the list
// does not hold it or it has no description.
std::string ourDescription(GVariant* shortcuts) {
    // Null arrives here when a Response has no "shortcuts" entry. The type is checked first
    // because the iteration format below must fit the elements exactly.
    if (shortcuts == nullptr || !g_variant_is_of_type(shortcuts, G_VARIANT_TYPE("a(sa{sv})"))) {
        return {};
    }
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const char* id = nullptr;
    GVariant* properties = nullptr;
    std::string description;
    // The id is borrowed from the list, but "@a{sv}" hands out a new reference on each round,
    // which `held` takes over. If the id occurs twice, the last entry wins.
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
        const GVariantRef held{properties};
        if (g_strcmp0(id, PortalShortcut::shortcutId) == 0) {
            description = textEntry(properties, "trigger_description");
        }
    }
    return description;
}

}  // namespace

// What a registration needs to outlast a single call. It is held by shared_ptr so that callbacks
// still pending in GLib can hold weak ones and notice that the backend is gone.
struct PortalHotKeyBackend::State : std::enable_shared_from_this<PortalHotKeyBackend::State> {
    State(SystemLog& log, HotKeyBackend& fallback, KeysymNames names)
        : log(log), fallback(fallback), names(std::move(names)) {}

    // The members are destroyed after this body, so `bus` and `owner` are still there for the
    // unsubscribes and the Close calls.
    ~State() {
        dropSignals();
        closeRequest();
        closeSession();
    }

    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Where a registration is.
    enum class Step { idle, starting, creating, binding, bound, fallenBack };

    // What an asynchronous call or a request's Response belongs to: answers to an attempt that a
    // newer registration replaced are dropped.
    struct Ticket {
        // Weak, so that a call still under way does not keep the State alive.
        std::weak_ptr<State> state;
        unsigned attempt;
    };

    // Both are references: the log and the fallback must outlive this State.
    SystemLog& log;
    HotKeyBackend& fallback;
    KeysymNames names;
    std::function<void()> pressed;
    std::function<void()> described;
    GObjectRef<GDBusConnection> bus;
    // Raised by unregisterCombination. A call sent in attempt 3 carries a 3; once the number is 4,
    // current() returns null for its reply.
    unsigned attempt = 0;
    Step step = Step::idle;
    std::uint32_t evdevCode = 0;
    std::uint32_t modifiers = 0;
    // The connection that owns the service's name for this attempt: the only sender we listen to.
    std::string owner;
    // The session's object path; empty while there is none, which also keeps closeSession from
    // sending anything.
    std::string session;
    // The path of the request whose Response is awaited; empty when none is.
    std::string request;
    // For the three subscription ids, 0 means not subscribed.
    guint shortcutSignals = 0;
    guint ownerSignal = 0;
    guint responseSignal = 0;
    std::string description;
    // Not reset between attempts, so that two requests on one connection do not share a path. The
    // first registration uses "lumaro1" for the session request, "lumaro2" for the session and
    // "lumaro3" for the binding.
    unsigned tokens = 0;

    // The caller owns the result; expectResponse hands it to the subscription, whose destroy
    // function deletes it.
    void* ticket() { return new Ticket{weak_from_this(), attempt}; }
    static std::shared_ptr<State> current(const Ticket& ticket) {
        auto alive = ticket.state.lock();
        return alive && alive->attempt == ticket.attempt ? alive : nullptr;
    }

    std::string nextToken() { return "lumaro" + std::to_string(++tokens); }
    std::string uniqueName() const {
        const char* name = g_dbus_connection_get_unique_name(bus.get());
        return name != nullptr ? name : "";
    }

    // A connection of our own, so that a closed one is ours to replace.
    bool connect() {
        // An open connection is used again for later registrations. Replacing a closed one is
        // possible because registerCombination has dropped the subscriptions first: their ids mean
        // something only on the connection that gave them.
        if (bus != nullptr && !g_dbus_connection_is_closed(bus.get())) {
            return true;
        }
        bus.reset();
        GError* error = nullptr;
        GDBusConnection* connection = openOwnSessionBus(&error);
        g_clear_error(&error);
        if (connection == nullptr) {
            return false;
        }
        // With exit-on-close set, GLib would end the whole process when the bus goes away.
        g_dbus_connection_set_exit_on_close(connection, FALSE);
        bus.reset(connection);
        return true;
    }

    // Tells the observer about real changes only: clearing a description that is already empty
    // stays silent.
    void setDescription(const std::string& text) {
        if (text == description) {
            return;
        }
        description = text;
        if (described) {
            // A copy is called, because the observer may call observeDescription and so replace
            // the function that is running.
            auto changed = described;
            changed();
        }
    }

    // ---- the steps of a registration ----

    // Handles a reply; `request` is the request path the call was predicted to make, if any.
    using ReplyHandler = void (State::*)(GVariant* reply, const GError* error,
                                         const std::string& request);

    // Sends one call and passes its outcome to `handler`, unless the attempt has been replaced by
    // then. GDBus checks the reply against `replyType` and turns a mismatch into an error, so a
    // handler may unpack a non-null reply without testing its type. A null reply means failure.
    void call(const char* destination, const std::string& path, const char* interface,
              const char* method, GVariant* parameters, const char* replyType, ReplyHandler handler,
              const std::string& predicted = {}) {
        struct Pending {
            Ticket ticket;
            ReplyHandler handler;
            std::string predicted;
        };
        static constexpr auto onReply = [](GObject* source, GAsyncResult* result, gpointer data) {
            // Taken over before anything else, so that it is also freed when the ticket is stale.
            // The reply is finished in that case too, which releases the result or the error.
            const std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            const GVariantRef reply{
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error)};
            const GErrorHolder held{error};
            guardCallback(callbackName, [&] {
                if (auto alive = current(pending->ticket)) {
                    ((*alive).*(pending->handler))(reply.get(), error, pending->predicted);
                }
            });
        };
        auto* pending = new Pending{Ticket{weak_from_this(), attempt}, handler, predicted};
        g_dbus_connection_call(bus.get(), destination, path.c_str(), interface, method, parameters,
                               G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                               onReply, pending);
    }

    void start() {
        step = Step::starting;
        // Asking for the version also starts the service where the bus starts it on demand.
        call(busName, objectPath, "org.freedesktop.DBus.Properties", "Get",
             g_variant_new("(ss)", interfaceName, "version"), "(v)", &State::versionKnown);
    }

    void versionKnown(GVariant* reply, const GError* error, const std::string& /*request*/) {
        if (reply == nullptr) {
            fallBack(std::string("geen GlobalShortcuts-portal: ") +
                     (error != nullptr ? error->message : "onbekend"));
            return;
        }
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        const GVariantRef held{value};
        // A version of another type counts as 0 and is judged by usableVersion like any other
        // number.
        const std::uint32_t version =
            g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(value) : 0;
        if (!PortalShortcut::usableVersion(version)) {
            fallBack("GlobalShortcuts-portal versie " + std::to_string(version));
            return;
        }
        // Signals carry the sender's unique name (such as ":1.42"), not the well-known one, so the
        // owner must be known before a sender can be compared. Asking now works for a service
        // started on demand, since it has just answered.
        call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
             "GetNameOwner", g_variant_new("(s)", busName), "(s)", &State::ownerKnown);
    }

    void ownerKnown(GVariant* reply, const GError* error, const std::string& /*request*/) {
        if (reply == nullptr) {
            fallBack(std::string("GlobalShortcuts-portal verdwenen: ") +
                     (error != nullptr ? error->message : "onbekend"));
            return;
        }
        const char* name = nullptr;
        g_variant_get(reply, "(&s)", &name);
        owner = name;
        // The watch comes before the session, so that a service that disappears while the session
        // is being made is noticed as well.
        watchShortcuts();
        createSession();
    }

    // Asks for a session. The first token fixes the path of the request, the second goes into the
    // name of the session itself; the session's real path is read from the Response.
    void createSession() {
        step = Step::creating;
        const std::string token = nextToken();
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token",
                              g_variant_new_string(token.c_str()));
        g_variant_builder_add(&options, "{sv}", "session_handle_token",
                              g_variant_new_string(nextToken().c_str()));
        const std::string predicted = PortalShortcut::requestPath(uniqueName(), token);
        expectResponse(predicted);
        // Addressed to the owner's unique name, the same connection whose Response is awaited; a
        // successor under the well-known name would answer from another one.
        call(owner.c_str(), objectPath, interfaceName, "CreateSession",
             g_variant_new("(a{sv})", &options), "(o)", &State::requestMade, predicted);
    }

    // Second request of the chain, made once `session` holds a valid path.
    void bind() {
        step = Step::binding;
        const std::string token = nextToken();
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&properties, "{sv}", "description",
                              g_variant_new_string(PortalShortcut::shortcutDescription));
        // When the key and modifiers cannot be written as a trigger, the entry is left out and the
        // shortcut is offered with its description alone.
        if (const auto trigger = PortalShortcut::trigger(modifiers, names(evdevCode))) {
            g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                                  g_variant_new_string(trigger->c_str()));
        }
        GVariantBuilder shortcuts;
        g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
        // Adding a builder to another ends the inner one, so `properties` needs no clearing and
        // must not be used again. The same goes for the builders passed to g_variant_new below.
        g_variant_builder_add(&shortcuts, "(sa{sv})", PortalShortcut::shortcutId, &properties);
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token",
                              g_variant_new_string(token.c_str()));
        const std::string predicted = PortalShortcut::requestPath(uniqueName(), token);
        expectResponse(predicted);
        call(owner.c_str(), objectPath, interfaceName, "BindShortcuts",
             g_variant_new("(oa(sa{sv})sa{sv})", session.c_str(), &shortcuts, "", &options), "(o)",
             &State::requestMade, predicted);
    }

    // The reply to a call made through a request: only the request's path.
    // The reply may come after the request's Response, when the next step already waits for a
    // request of its own; it then says nothing new.
    void requestMade(GVariant* reply, const GError* error, const std::string& predicted) {
        // If the Response to "lumaro1" came first, bind has already set `request` to the path for
        // "lumaro3", and the reply to CreateSession no longer matches. The same test stops a reply
        // that arrives after fallBack, which clears `request` without raising the attempt.
        if (request != predicted) {
            return;
        }
        if (reply == nullptr) {
            fallBack(std::string("GlobalShortcuts-portal weigert: ") +
                     (error != nullptr ? error->message : "onbekend"));
            return;
        }
        const char* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        // Services older than the handle_token convention choose the path themselves.
        if (predicted != path) {
            expectResponse(path);
        }
    }

    // Handles the outcome of both requests; `step` tells which one it was. A Response is awaited
    // only while creating or binding, so the two-way choices here cover each case.
    void responded(std::uint32_t code, GVariant* results) {
        const PortalShortcut::Answer answer = PortalShortcut::answer(code);
        if (answer != PortalShortcut::Answer::granted) {
            const char* what = step == Step::creating ? "sessie" : "sneltoets";
            fallBack(std::string(what) +
                     (answer == PortalShortcut::Answer::cancelled
                          ? " geweigerd (antwoord 1)"
                          : " mislukt (antwoord " + std::to_string(code) + ")"));
            return;
        }
        if (step == Step::creating) {
            session = textEntry(results, "session_handle");
            // The path is used as an object path in later calls, which accept nothing malformed. A
            // missing handle gives an empty text, which fails here too.
            if (!g_variant_is_object_path(session.c_str())) {
                // Cleared before fallBack, whose closeSession would otherwise send Close to this
                // invalid path.
                session.clear();
                fallBack("sessie zonder geldig pad");
                return;
            }
            bind();
        } else if (step == Step::binding) {
            // From here on shortcutSignal accepts Activated; a press signalled before this is
            // ignored.
            step = Step::bound;
            GVariant* shortcuts = g_variant_lookup_value(results, "shortcuts", nullptr);
            const GVariantRef held{shortcuts};
            setDescription(ourDescription(shortcuts));
        }
    }

    // Takes the combination by the fallback, and says why in one line; false when the
    // fallback refuses it too.
    bool fallBack(const std::string& reason) {
        // The portal side is taken down before the fallback registers, so one key press cannot
        // arrive by both ways.
        closeRequest();
        dropSignals();
        closeSession();
        // Set even when the fallback refuses; unregisterCombination reads it to decide whether the
        // fallback has to be released.
        step = Step::fallenBack;
        setDescription("");
        const bool taken = fallback.registerCombination(evdevCode, modifiers);
        log.log("sneltoets niet via de desktop (" + reason + "); " +
                (taken ? "X11-toetsgreep gebruikt" : "ook de X11-toetsgreep wordt geweigerd"));
        return taken;
    }

    // ---- signals ----

    void expectResponse(const std::string& path) {
        // Without cancelling: when requestMade learns of another path, the predicted one names no
        // request that could be closed.
        closeRequest(false);
        request = path;
        static constexpr auto onResponse = [](GDBusConnection*, const gchar* sender,
                                              const gchar* objectPath, const gchar*, const gchar*,
                                              GVariant* parameters, gpointer data) {
            guardCallback(callbackName, [&] {
                auto alive = current(*static_cast<Ticket*>(data));
                // The ticket tells attempts apart; comparing the path also tells apart the two
                // requests within one attempt.
                if (!alive || g_strcmp0(sender, alive->owner.c_str()) != 0 ||
                    alive->request != objectPath ||
                    !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
                    return;
                }
                std::uint32_t code = 0;
                GVariant* results = nullptr;
                g_variant_get(parameters, "(u@a{sv})", &code, &results);
                const GVariantRef held{results};
                // One answer per request: the next step watches a request of its own.
                g_dbus_connection_signal_unsubscribe(alive->bus.get(), alive->responseSignal);
                alive->responseSignal = 0;
                // This must happen before responded: bind stores a new path and subscription
                // there, which clearing afterwards would wipe out. After a refusal, the empty path
                // keeps fallBack from sending Close to a request that is already answered.
                alive->request.clear();
                alive->responded(code, results);
            });
        };
        responseSignal = g_dbus_connection_signal_subscribe(
            bus.get(), owner.c_str(), requestInterface, "Response", path.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, onResponse, ticket(),
            [](gpointer data) { delete static_cast<Ticket*>(data); });
    }

    // Stops waiting for the request's Response; `cancel` also tells the service, which then ends
    // whatever it asks the user and sends no Response.
    void closeRequest(bool cancel = true) {
        if (responseSignal != 0) {
            g_dbus_connection_signal_unsubscribe(bus.get(), responseSignal);
            responseSignal = 0;
        }
        // Without auto-start, a service that has ended is not started again just to hear Close. No
        // callback is given, as nothing depends on the outcome.
        if (cancel && !request.empty() && bus != nullptr && !owner.empty()) {
            g_dbus_connection_call(bus.get(), owner.c_str(), request.c_str(), requestInterface,
                                   "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                                   nullptr, nullptr, nullptr);
        }
        request.clear();
    }

    // Ends the session at the service, if there is one. Clearing the path makes a second call
    // harmless, as when the destructor follows unregisterCombination.
    void closeSession() {
        if (!session.empty() && bus != nullptr && !owner.empty()) {
            g_dbus_connection_call(bus.get(), owner.c_str(), session.c_str(), sessionInterface,
                                   "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                                   nullptr, nullptr, nullptr);
        }
        session.clear();
    }

    // Subscribes to the shortcut signals and to changes of the service's owner. These callbacks
    // check only that the State is alive, not the attempt, so dropSignals has to run before a new
    // attempt subscribes again.
    void watchShortcuts() {
        static constexpr auto onSignal = [](GDBusConnection*, const gchar* sender, const gchar*,
                                            const gchar*, const gchar* signal, GVariant* parameters,
                                            gpointer data) {
            guardCallback(callbackName, [&] {
                if (auto alive = WeakBox<State>::lock(data)) {
                    alive->shortcutSignal(sender, signal, parameters);
                }
            });
        };
        shortcutSignals = g_dbus_connection_signal_subscribe(
            bus.get(), owner.c_str(), interfaceName, nullptr, objectPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, onSignal, WeakBox<State>::hold(weak_from_this()),
            &WeakBox<State>::release);
        // A portal that ends (or is replaced) takes our session with it: the key would be dead.
        static constexpr auto onOwnerChanged = [](GDBusConnection*, const gchar*, const gchar*,
                                                  const gchar*, const gchar*, GVariant* parameters,
                                                  gpointer data) {
            guardCallback(callbackName, [&] {
                auto alive = WeakBox<State>::lock(data);
                if (!alive || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) {
                    return;
                }
                const char* newOwner = nullptr;
                g_variant_get(parameters, "(&s&s&s)", nullptr, nullptr, &newOwner);
                // The new owner is an empty text when the name is given up, which also differs
                // from `owner`. The step is tested so that a combination already handed over is
                // not registered with the fallback twice.
                if (alive->owner != newOwner && alive->step != Step::fallenBack) {
                    alive->fallBack("GlobalShortcuts-portal verdwenen");
                }
            });
        };
        // The bus name as first-argument filter limits this to changes of the portal's own name;
        // without it, each connection that comes or goes would be reported.
        ownerSignal = g_dbus_connection_signal_subscribe(
            bus.get(), "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
            "/org/freedesktop/DBus", busName, G_DBUS_SIGNAL_FLAGS_NONE, onOwnerChanged,
            WeakBox<State>::hold(weak_from_this()), &WeakBox<State>::release);
    }

    // Must run while `bus` is still the connection that gave the ids. Zeroing them lets it be
    // called repeatedly.
    void dropSignals() {
        if (shortcutSignals != 0) {
            g_dbus_connection_signal_unsubscribe(bus.get(), shortcutSignals);
            shortcutSignals = 0;
        }
        if (ownerSignal != 0) {
            g_dbus_connection_signal_unsubscribe(bus.get(), ownerSignal);
            ownerSignal = 0;
        }
    }

    void shortcutSignal(const char* sender, const char* signal, GVariant* parameters) {
        // The bus passes on a signal addressed to us from any peer; only the service's own
        // connection speaks for the desktop.
        if (owner.empty() || g_strcmp0(sender, owner.c_str()) != 0 || session.empty()) {
            return;
        }
        // The type is tested before unpacking, since g_variant_get requires a format that fits.
        // The null pointers skip the timestamp and the options.
        if (g_strcmp0(signal, "Activated") == 0 && step == Step::bound &&
            g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) {
            const char* sessionHandle = nullptr;
            const char* id = nullptr;
            g_variant_get(parameters, "(&o&st@a{sv})", &sessionHandle, &id, nullptr, nullptr);
            if (session == sessionHandle && g_strcmp0(id, PortalShortcut::shortcutId) == 0 &&
                pressed) {
                // Called through a copy, as the handler may install another one while it runs.
                auto press = pressed;
                press();
            }
        } else if (g_strcmp0(signal, "ShortcutsChanged") == 0 &&
                   g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa(sa{sv}))"))) {
            const char* sessionHandle = nullptr;
            GVariant* shortcuts = nullptr;
            g_variant_get(parameters, "(&o@a(sa{sv}))", &sessionHandle, &shortcuts);
            const GVariantRef held{shortcuts};
            // A changed list without our shortcut, or without its description, clears the text
            // that was known.
            if (session == sessionHandle) {
                setDescription(ourDescription(shortcuts));
            }
        }
        // Deactivated, the release, means nothing to a hot key that acts on the press.
    }
};

// Works from the keymap of the default display, so it gives an empty name when there is none. X
// keycodes end at 255: with the usual offset of 8, evdev code 20 becomes keycode 28, and 247 is
// the last code that passes.
std::string PortalHotKeyBackend::layoutKeysymName(std::uint32_t evdevCode) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || evdevCode == 0 || evdevCode + xKeycodeOffset > 255) {
        return {};
    }
    guint keyval = 0;
    if (!gdk_keymap_translate_keyboard_state(
            gdk_keymap_get_for_display(display), evdevCode + xKeycodeOffset,
            static_cast<GdkModifierType>(0), 0, &keyval, nullptr, nullptr, nullptr)) {
        return {};
    }
    const char* name = gdk_keyval_name(keyval);
    return name != nullptr ? name : "";
}

PortalHotKeyBackend::PortalHotKeyBackend(SystemLog& log, HotKeyBackend& fallback, KeysymNames names)
    : state(std::make_shared<State>(log, fallback, std::move(names))) {}

// Lets go of the State. If a callback holds it at that moment, the State's own clean-up runs when
// that callback ends.
PortalHotKeyBackend::~PortalHotKeyBackend() = default;

bool PortalHotKeyBackend::installHandler(std::function<void()> pressed) {
    // Both ways get the same handler; which of them calls it depends on whether fallBack has run.
    state->pressed = pressed;
    // The fallback is made ready now, so that a refusal later needs nothing but the grab.
    state->fallback.installHandler(std::move(pressed));
    return true;
}

bool PortalHotKeyBackend::registerCombination(std::uint32_t evdevCode, std::uint32_t modifiers) {
    unregisterCombination();
    // Stored before connecting, because fallBack reads the combination from here, also when there
    // is no bus.
    state->evdevCode = evdevCode;
    state->modifiers = modifiers;
    if (!state->connect()) {
        return state->fallBack("geen sessiebus");
    }
    state->start();
    return true;
}

// Also the first step of each registration, so it must work when nothing is registered; empty
// paths and zero ids then make the calls below do nothing.
void PortalHotKeyBackend::unregisterCombination() {
    // Raised first, so that replies still under way belong to an old attempt.
    ++state->attempt;
    state->closeRequest();
    state->dropSignals();
    state->closeSession();
    // Read before the step is reset, or a combination held by the fallback would stay registered.
    if (state->step == State::Step::fallenBack) {
        state->fallback.unregisterCombination();
    }
    state->step = State::Step::idle;
    // Only after the closing calls, which are addressed to the owner.
    state->owner.clear();
    // Last, so that an observer called from here finds the registration fully ended.
    state->setDescription("");
}

std::string PortalHotKeyBackend::desktopDescription() const {
    return state->description;
}

void PortalHotKeyBackend::observeDescription(const std::function<void()>& changed) {
    // Replaces the previous observer and does not report the present description; a caller reads
    // that with desktopDescription.
    state->described = changed;
}

}  // namespace Corvanta
