#include "backend/gtk/DbusNotificationCenter.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string_view>

#include "backend/gtk/CairoCanvas.hpp"
#include "backend/gtk/CallbackBarrier.hpp"
#include "backend/gtk/Holders.hpp"
#include "backend/gtk/SessionBus.hpp"
#include "common/WeakCallback.hpp"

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
// A late answer to the capability question is still worth having for the notifications after
// it, long after none waits for it any more.
constexpr gint capabilitiesQuestionTimeoutMs = 25000;

struct Request {
    std::string title;
    std::string body;
    NotificationSound sound;
    // Monotonic microseconds.
    gint64 postedAt;
};

enum class Markup { plain, escaped };

// The escaped form of one character, or nothing when it stands for itself. Quotes matter only
// inside attribute values, which escaped text can no longer open, and not every server knows
// &apos;.
std::string_view entityFor(char c) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        default:
            return {};
    }
}

// A text as the service is to be given it: valid UTF-8 (D-Bus refuses anything else, and a
// page's broken text is repaired rather than dropped), escaped when the service reads markup,
// and at most textLimit bytes, cut only between whole characters so no escape is ever split.
std::string serviceText(const std::string& text, Markup markup) {
    constexpr std::size_t limit = DbusNotificationCenter::textLimit;
    // Every input byte gives at least one output byte, so a little more than the limit is all
    // that can show; repairing a page's many megabytes would be work for nothing. The cut moves
    // back to the start of a character, so a sound character is not repaired into a wrong one.
    std::size_t take = text.size();
    if (take > limit + 4) {
        take = limit + 4;
        for (int back = 0; back < 3 && (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80;
             ++back) {
            --take;
        }
    }
    const GText valid{g_utf8_make_valid(text.data(), static_cast<gssize>(take))};
    std::string bounded;
    bounded.reserve(std::min(limit, std::strlen(valid.get())));
    for (const gchar* character = valid.get(); *character != '\0';) {
        const gchar* next = g_utf8_next_char(character);
        std::string_view piece(character, static_cast<std::size_t>(next - character));
        if (markup == Markup::escaped && piece.size() == 1 && !entityFor(piece[0]).empty()) {
            piece = entityFor(piece[0]);
        }
        if (bounded.size() + piece.size() > limit) {
            break;
        }
        bounded += piece;
        character = next;
    }
    return bounded;
}

}  // namespace

struct DbusNotificationCenter::State : std::enable_shared_from_this<State> {
    State(SystemLog& log, Scheduler& scheduler, std::chrono::milliseconds capabilitiesWait)
        : log(log),
          scheduler(scheduler),
          capabilitiesWaitUs(static_cast<gint64>(capabilitiesWait.count()) * 1000) {}

    ~State() { dropBus(); }

    // Moves every pending piece of work one step on: first a bus, then the capabilities when
    // they are wanted, then the notifications in the order they were asked for.
    void advance() {
        if (waiting.empty() && !wantCapabilities) {
            return;
        }
        if (bus != nullptr && g_dbus_connection_is_closed(bus.get())) {
            dropBus();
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
        const gint64 now = g_get_monotonic_time();
        std::size_t sent = 0;
        while (sent < sendsPerTurn && !waiting.empty() && releaseTime(waiting.front()) <= now) {
            send(waiting.front());
            waiting.pop_front();
            ++sent;
        }
        if (waiting.empty()) {
            dropping = false;
        } else if (sent == sendsPerTurn) {
            continueNextTurn();
        } else {
            wakeAt(releaseTime(waiting.front()));
        }
    }

    // When a notification may go out. While the capability question is open it waits for the
    // answer, but only as long as the wait allows from its own posting and from the asking: a
    // notification never waits for more than one answer, and none waits for a question that
    // has already gone unanswered that long.
    gint64 releaseTime(const Request& request) const {
        if (capabilities || !askingCapabilities) {
            return 0;
        }
        return std::min(request.postedAt, askedAt) + capabilitiesWaitUs;
    }

    void enqueue(Request request) {
        if (waiting.size() >= waitingLimit) {
            waiting.pop_front();
            if (!dropping) {
                dropping = true;
                log.log("meldingen overgeslagen, er wachten er al " + std::to_string(waitingLimit));
            }
        }
        waiting.push_back(std::move(request));
        if (!capabilities && !askingCapabilities) {
            wantCapabilities = true;
        }
    }

    void dropBus() {
        if (bus == nullptr) {
            return;
        }
        g_signal_handler_disconnect(bus.get(), closedHandler);
        closedHandler = 0;
        bus.reset();
    }

    void continueNextTurn();
    void wakeAt(gint64 time);
    void connect();
    void adopt(GObjectRef<GDBusConnection> connection);
    void askCapabilities();
    void send(const Request& request) const;

    // Whether the service may read a body as markup. Without an answer that is unknown, and page
    // text is escaped all the same: shown a little too literally beats run as markup.
    bool readsMarkup() const {
        return !capabilities || std::find(capabilities->begin(), capabilities->end(),
                                          "body-markup") != capabilities->end();
    }

    SystemLog& log;
    Scheduler& scheduler;
    // The image-data hint every notification carries, once an icon was given.
    GVariantRef icon;
    // How long a notification may wait for the capabilities; a signal must not sit unseen behind
    // a hung service for as long as the question itself may stay open.
    const gint64 capabilitiesWaitUs;
    GObjectRef<GDBusConnection> bus;
    gulong closedHandler = 0;
    bool connecting = false;
    bool wantCapabilities = false;
    bool askingCapabilities = false;
    gint64 askedAt = 0;
    bool continuing = false;
    bool awake = false;
    // Set from the first notification dropped for lack of room until the queue is empty again,
    // so a flood is logged once.
    bool dropping = false;
    std::optional<std::vector<std::string>> capabilities;
    std::deque<Request> waiting;
};

namespace {

// Carries a weak reference through GIO's C callbacks: an answer is dropped when the centre is
// gone.
using WeakState = WeakBox<DbusNotificationCenter::State>;

}  // namespace

void DbusNotificationCenter::State::continueNextTurn() {
    if (continuing) {
        return;
    }
    continuing = true;
    scheduler.after(0, whileAlive(weak_from_this(), [](State& self) {
                        guardCallback("afhandeling van meldingen", [&self] {
                            self.continuing = false;
                            self.advance();
                        });
                    }));
}

void DbusNotificationCenter::State::wakeAt(gint64 time) {
    // Release times only ever move later, so a wake-up already set is never too late; one that
    // comes early sets the next.
    if (awake) {
        return;
    }
    awake = true;
    const gint64 delayUs = std::max<gint64>(0, time - g_get_monotonic_time());
    // Whole milliseconds, rounded up: a wake-up that comes early only sets the next one.
    const gint64 delayMs = (delayUs + 999) / 1000;
    const double delay = static_cast<double>(delayMs) / 1000.0;
    scheduler.after(delay, whileAlive(weak_from_this(), [](State& self) {
                        guardCallback("afhandeling van meldingen", [&self] {
                            self.awake = false;
                            self.advance();
                        });
                    }));
}

void DbusNotificationCenter::State::connect() {
    static constexpr auto open = [](GTask* task, gpointer, gpointer, GCancellable*) {
        // Finding the session bus may start a helper process and wait for it; this runs on a
        // worker thread for that reason.
        GError* error = nullptr;
        GDBusConnection* connection = openOwnSessionBus(&error);
        if (connection != nullptr) {
            g_task_return_pointer(task, connection, g_object_unref);
        } else {
            g_task_return_error(task, error);
        }
    };
    static constexpr auto onOpened = [](GObject*, GAsyncResult* result, gpointer data) {
        const auto weak = WeakState::take(data);
        GError* error = nullptr;
        GObjectRef<GDBusConnection> connection{
            static_cast<GDBusConnection*>(g_task_propagate_pointer(G_TASK(result), &error))};
        g_clear_error(&error);
        guardCallback("verbinding voor meldingen", [&] {
            auto alive = weak->lock();
            if (!alive) {
                return;
            }
            alive->connecting = false;
            if (connection == nullptr) {
                // No bus means no service to show anything; the next call looks again.
                alive->waiting.clear();
                alive->dropping = false;
                alive->wantCapabilities = false;
                return;
            }
            alive->adopt(std::move(connection));
            alive->advance();
        });
    };
    connecting = true;
    const GObjectRef<GTask> task{
        g_task_new(nullptr, nullptr, onOpened, WeakState::hold(weak_from_this()))};
    g_task_run_in_thread(task.get(), open);
}

void DbusNotificationCenter::State::adopt(GObjectRef<GDBusConnection> connection) {
    // A bus that drops the connection (it refuses an oversized message that way, or it stops)
    // must not end the process; the next notification finds the bus again.
    g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
    bus = std::move(connection);
    closedHandler = g_signal_connect_data(
        bus.get(), "closed",
        G_CALLBACK(+[](GDBusConnection* closed, gboolean, GError*, gpointer data) {
            guardCallback("afhandeling van meldingen", [closed, data] {
                if (auto alive = WeakState::lock(data)) {
                    if (alive->bus.get() == closed) {
                        alive->dropBus();
                        alive->advance();
                    }
                }
            });
        }),
        WeakState::hold(weak_from_this()),
        [](gpointer data, GClosure*) { WeakState::release(data); }, GConnectFlags{});
}

void DbusNotificationCenter::State::askCapabilities() {
    static constexpr auto onReply = [](GObject* source, GAsyncResult* result, gpointer data) {
        const auto weak = WeakState::take(data);
        GError* error = nullptr;
        const GVariantRef reply{
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error)};
        g_clear_error(&error);
        guardCallback("vraag naar de mogelijkheden van meldingen", [&] {
            std::optional<std::vector<std::string>> answer;
            if (reply != nullptr) {
                answer.emplace();
                GVariantIter* iter = nullptr;
                const gchar* capability = nullptr;
                g_variant_get(reply.get(), "(as)", &iter);
                while (g_variant_iter_next(iter, "&s", &capability)) {
                    answer->emplace_back(capability);
                }
                g_variant_iter_free(iter);
            }
            if (auto alive = weak->lock()) {
                alive->askingCapabilities = false;
                if (answer) {
                    alive->capabilities = std::move(answer);
                }
                alive->advance();
            }
        });
    };
    askingCapabilities = true;
    askedAt = g_get_monotonic_time();
    wantCapabilities = false;
    g_dbus_connection_call(bus.get(), busName, objectPath, interfaceName, "GetCapabilities",
                           nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                           capabilitiesQuestionTimeoutMs, nullptr, onReply,
                           WeakState::hold(weak_from_this()));
}

namespace {

// A picture as the image-data hint carries it: RGBA rows, eight bits a sample.
GVariantRef imageHint(const Picture& picture) {
    return GVariantRef([&picture] {
        constexpr int size = 48;
        const CairoSurface image = renderPicture(picture, size);
        const NetworkPixmap argb = networkPixmap(image.get());
        std::vector<std::uint8_t> rgba(argb.argb.size());
        for (std::size_t i = 0; i + 3 < argb.argb.size(); i += 4) {
            rgba[i] = argb.argb[i + 1];
            rgba[i + 1] = argb.argb[i + 2];
            rgba[i + 2] = argb.argb[i + 3];
            rgba[i + 3] = argb.argb[i];
        }
        GVariant* bytes =
            g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, rgba.data(), rgba.size(), 1);
        return g_variant_ref_sink(g_variant_new("(iiibii@ay)", argb.width, argb.height,
                                                argb.width * 4, TRUE, 8, 4, bytes));
    }());
}

}  // namespace

void DbusNotificationCenter::State::send(const Request& request) const {
    // Titles are plain text to every server.
    const std::string title = serviceText(request.title, Markup::plain);
    const std::string body =
        serviceText(request.body, readsMarkup() ? Markup::escaped : Markup::plain);

    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    if (request.sound == NotificationSound::defaultSound) {
        g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(defaultSoundName));
    } else {
        g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
    }
    if (icon) {
        // Drawn once when given; every notification shares the value.
        g_variant_builder_add(&hints, "{sv}", "image-data", icon.get());
    }
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("lumaro"));
    // replaces_id 0: every notification is a new one, never an update of an earlier one.
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", applicationName, 0u, "", title.c_str(),
                                         body.c_str(), &actions, &hints, serverDefaultTimeout);
    // The outcome is not observed, so no reply is asked for: a bus holds only so many calls
    // awaiting a reply per connection, and a backlog sent at once, or a service that never
    // answers, would otherwise have the bus refuse the notifications after them.
    g_dbus_connection_call(bus.get(), busName, objectPath, interfaceName, "Notify", parameters,
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

DbusNotificationCenter::DbusNotificationCenter(SystemLog& log, Scheduler& scheduler,
                                               std::chrono::milliseconds capabilitiesWait)
    : state(std::make_shared<State>(log, scheduler, capabilitiesWait)) {}

std::optional<std::vector<std::string>> DbusNotificationCenter::capabilities() const {
    return state->capabilities;
}

void DbusNotificationCenter::setIcon(const Picture& icon) {
    state->icon = imageHint(icon);
}

void DbusNotificationCenter::requestAuthorization() {
    if (!state->askingCapabilities) {
        state->wantCapabilities = true;
    }
    state->advance();
}

void DbusNotificationCenter::notify(const std::string& title, const std::string& body,
                                    NotificationSound sound) {
    state->enqueue(Request{title, body, sound, g_get_monotonic_time()});
    state->advance();
}

}  // namespace Corvanta
