#include "platform/gtk/DbusNotificationCenter.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <deque>

namespace Corvanta {

namespace {

constexpr const char* busName = "org.freedesktop.Notifications";
constexpr const char* objectPath = "/org/freedesktop/Notifications";
constexpr const char* interfaceName = "org.freedesktop.Notifications";

constexpr const char* applicationName = "Lumaro";
constexpr const char* defaultSoundName = "message-new-instant";
// The service picks how long a notification stays.
constexpr gint32 serverDefaultTimeout = -1;
// Notifications that piled up while the bus or the capabilities were on their way go out a few
// per main-loop turn, so a backlog never stalls the loop.
constexpr std::size_t sendsPerTurn = 16;

struct Request {
    std::string title;
    std::string body;
    NotificationSound sound;
};

// D-Bus strings must be valid UTF-8; a page's broken text is repaired rather than dropped.
std::string validUtf8(const std::string& text) {
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result(valid);
    g_free(valid);
    return result;
}

}  // namespace

std::string escapeNotificationMarkup(const std::string& text) {
    // Quotes matter only inside attribute values, which escaped text can no longer open, and
    // not every server knows &apos;.
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

struct DbusNotificationCenter::State : std::enable_shared_from_this<State> {
    explicit State(std::chrono::milliseconds capabilitiesWait)
        : capabilitiesWait(capabilitiesWait) {}

    ~State() {
        if (bus != nullptr) {
            g_object_unref(bus);
        }
    }

    // Moves every pending piece of work one step on: first a bus, then the capabilities when
    // they are wanted, then the notifications in the order they were asked for.
    void advance() {
        if (waiting.empty() && !wantCapabilities) {
            return;
        }
        if (bus != nullptr && g_dbus_connection_is_closed(bus)) {
            g_object_unref(bus);
            bus = nullptr;
        }
        if (bus == nullptr) {
            if (!connecting) {
                connect();
            }
            return;
        }
        if (wantCapabilities && !askingCapabilities) {
            askCapabilities();
        }
        if (askingCapabilities) {
            return;
        }
        for (std::size_t sent = 0; sent < sendsPerTurn && !waiting.empty(); ++sent) {
            send(waiting.front());
            waiting.pop_front();
        }
        if (!waiting.empty()) {
            continueNextTurn();
        }
    }

    void continueNextTurn();
    void connect();
    void askCapabilities();
    void send(const Request& request) const;

    // Whether the service may read a body as markup. Without an answer that is unknown, and page
    // text is escaped all the same: shown a little too literally beats run as markup.
    bool readsMarkup() const {
        return !capabilities || std::find(capabilities->begin(), capabilities->end(),
                                          "body-markup") != capabilities->end();
    }

    // GIO's own limit is 25 s, far too long for a signal to sit unseen behind a hung service.
    const std::chrono::milliseconds capabilitiesWait;
    GDBusConnection* bus = nullptr;
    bool connecting = false;
    bool wantCapabilities = false;
    bool askingCapabilities = false;
    bool continuing = false;
    std::optional<std::vector<std::string>> capabilities;
    std::deque<Request> waiting;
};

namespace {

// Carries a weak reference through GIO's C callbacks: an answer is dropped when the centre is
// gone.
using WeakState = std::weak_ptr<DbusNotificationCenter::State>;

}  // namespace

void DbusNotificationCenter::State::continueNextTurn() {
    if (continuing) {
        return;
    }
    continuing = true;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            if (auto alive = static_cast<WeakState*>(data)->lock()) {
                alive->continuing = false;
                alive->advance();
            }
            return G_SOURCE_REMOVE;
        },
        new WeakState(weak_from_this()),
        [](gpointer data) { delete static_cast<WeakState*>(data); });
}

void DbusNotificationCenter::State::connect() {
    static constexpr auto onBus = [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<WeakState> weak(static_cast<WeakState*>(data));
        GError* error = nullptr;
        GDBusConnection* connection = g_bus_get_finish(result, &error);
        g_clear_error(&error);
        auto alive = weak->lock();
        if (!alive) {
            if (connection != nullptr) {
                g_object_unref(connection);
            }
            return;
        }
        alive->connecting = false;
        if (connection == nullptr) {
            // No bus means no service to show anything; the next call looks again.
            alive->waiting.clear();
            alive->wantCapabilities = false;
            return;
        }
        alive->bus = connection;
        alive->advance();
    };
    connecting = true;
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, onBus, new WeakState(weak_from_this()));
}

void DbusNotificationCenter::State::askCapabilities() {
    static constexpr auto onReply = [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<WeakState> weak(static_cast<WeakState*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        g_clear_error(&error);
        std::optional<std::vector<std::string>> answer;
        if (reply != nullptr) {
            answer.emplace();
            GVariantIter* iter = nullptr;
            const gchar* capability = nullptr;
            g_variant_get(reply, "(as)", &iter);
            while (g_variant_iter_next(iter, "&s", &capability)) {
                answer->emplace_back(capability);
            }
            g_variant_iter_free(iter);
            g_variant_unref(reply);
        }
        if (auto alive = weak->lock()) {
            alive->askingCapabilities = false;
            if (answer) {
                alive->capabilities = std::move(answer);
            }
            alive->advance();
        }
    };
    askingCapabilities = true;
    wantCapabilities = false;
    g_dbus_connection_call(bus, busName, objectPath, interfaceName, "GetCapabilities", nullptr,
                           G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                           static_cast<gint>(capabilitiesWait.count()), nullptr, onReply,
                           new WeakState(weak_from_this()));
}

void DbusNotificationCenter::State::send(const Request& request) const {
    static constexpr auto onReply = [](GObject* source, GAsyncResult* result, gpointer) {
        // The outcome is not observed; finishing only releases the reply.
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        g_clear_error(&error);
        if (reply != nullptr) {
            g_variant_unref(reply);
        }
    };
    const std::string title = validUtf8(request.title);
    std::string body = validUtf8(request.body);
    if (readsMarkup()) {
        body = escapeNotificationMarkup(body);
    }

    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (request.sound == NotificationSound::defaultSound) {
        g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(defaultSoundName));
    } else {
        g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
    }
    // replaces_id 0: every notification is a new one, never an update of an earlier one.
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", applicationName, 0u, "", title.c_str(),
                                         body.c_str(), &actions, &hints, serverDefaultTimeout);
    g_dbus_connection_call(bus, busName, objectPath, interfaceName, "Notify", parameters,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, onReply,
                           nullptr);
}

DbusNotificationCenter::DbusNotificationCenter(std::chrono::milliseconds capabilitiesWait)
    : state(std::make_shared<State>(capabilitiesWait)) {}

std::optional<std::vector<std::string>> DbusNotificationCenter::capabilities() const {
    return state->capabilities;
}

void DbusNotificationCenter::requestAuthorization() {
    state->wantCapabilities = true;
    state->advance();
}

void DbusNotificationCenter::notify(const std::string& title, const std::string& body,
                                    NotificationSound sound) {
    state->waiting.push_back(Request{title, body, sound});
    if (!state->capabilities) {
        state->wantCapabilities = true;
    }
    state->advance();
}

}  // namespace Corvanta
