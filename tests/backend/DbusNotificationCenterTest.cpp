/*
 * Runs DbusNotificationCenter against a small notification server on a private session bus and
 * checks what arrives there. A posted notification first waits for the answer to the capability
 * question, or for its failure or a time limit, and then goes out as a Notify call. The server
 * notes incoming calls in order of arrival, and the tests read that list. Both ends work through
 * GLib callbacks, so a test has to spin the main loop before it can expect a call. Where a test
 * goes through several servers, it takes down the center and the old server before it starts the
 * next.
 */
#include "backend/gtk/DbusNotificationCenter.hpp"
#include "glyph/VeskGlyph.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PrivateSessionBus.hpp"
#include "backend/gtk/GlibScheduler.hpp"
#include "fakes/Recorders.hpp"

namespace Corvanta {
namespace {

using namespace Fakes;

// ---- The D-Bus backend against a notification server of our own on a private session bus ----

// Owns org.freedesktop.Notifications on the bus and records what it is sent, as a desktop's
// server would receive it.
class NotificationServer {
  public:
    // The switches are tried in the order hold, fail, delay, so holding wins over the other two.
    // With the defaults the answer goes out at once. Some tables fill the first two fields by
    // position, so their order matters.
    struct Options {
        std::vector<std::string> capabilities = {"body", "body-markup", "sound"};
        bool failCapabilities = false;
        // A hung service: the capability question is taken and never answered.
        bool holdCapabilities = false;
        // A slow service: the capability question is answered this long after it came.
        std::chrono::milliseconds answerDelay{0};
    };

    // One call as it came in. A capability question fills in just the method and the time; the
    // other fields keep their defaults.
    struct Call {
        std::string method;
        std::string appName;
        guint32 replacesId = 0;
        std::string icon;
        std::string summary;
        std::string body;
        std::size_t actions = 0;
        // Each hint as GVariant text with its type, e.g. "true" of type "b".
        std::map<std::string, std::pair<std::string, std::string>> hints;
        // The icon hint, apart from the others: its type and its centre pixel as 0xRRGGBBAA.
        std::string imageType;
        // Stays 0 unless the picture has alpha, 8 bits a sample and 4 channels, and its centre
        // pixel lies within the data.
        std::uint32_t imageCentre = 0;
        gint32 timeout = 0;
        // When the call came, in monotonic microseconds.
        gint64 at = 0;
    };

    // Its own connection makes the server a separate client, so messages really travel through the
    // bus. The setup calls block, so the bus has dealt with the name request when the constructor
    // returns and a test can post right away.
    NotificationServer(const std::string& address, Options options) : options(std::move(options)) {
        GError* error = nullptr;
        // The first flag lets this end open the authentication; the second makes it greet the bus
        // and get a unique name, without which it could not ask for a well-known one.
        connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        EXPECT_NE(connection, nullptr) << (error ? error->message : "");
        g_clear_error(&error);
        // GDBus compares incoming calls with this description and refuses those whose arguments
        // have other types. That is why onCall can unpack the parameters without checking them.
        static constexpr const char* xml =
            "<node><interface name='org.freedesktop.Notifications'>"
            "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
            "<method name='Notify'>"
            "<arg type='s' direction='in'/><arg type='u' direction='in'/>"
            "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='s' direction='in'/><arg type='as' direction='in'/>"
            "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
            "<arg type='u' direction='out'/></method>"
            "</interface></node>";
        info = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable = {
            &NotificationServer::onCall, nullptr, nullptr, {}};
        // The object is in place before the name is requested, so a caller that finds the name
        // finds the object too. GDBus keeps the plain `this` pointer, so the registration has to
        // end before the server does.
        registration =
            g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                              info->interfaces[0], &vtable, this, nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        EXPECT_NE(reply, nullptr);
        if (reply != nullptr) {
            g_variant_unref(reply);
        }
    }

    // The timers go first because they hold `this`. Invocations still held are then answered with
    // an error, since an answer is what releases an invocation and ends the caller's wait. The
    // object is unregistered while the connection is still open.
    ~NotificationServer() {
        for (const guint source : lateAnswers) {
            g_source_remove(source);
        }
        for (GDBusMethodInvocation* invocation : held) {
            g_dbus_method_invocation_return_dbus_error(invocation,
                                                       "org.freedesktop.DBus.Error.Failed", "gone");
        }
        g_dbus_connection_unregister_object(connection, registration);
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
        g_dbus_node_info_unref(info);
    }

    std::vector<std::string> methods() const {
        std::vector<std::string> names;
        for (const Call& call : calls) {
            names.push_back(call.method);
        }
        return names;
    }

    // Returns copies, so a test can keep the result while more calls come in or after the server
    // is gone.
    std::vector<Call> notifyCalls() const {
        std::vector<Call> found;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(found),
                     [](const Call& call) { return call.method == "Notify"; });
        return found;
    }

    // In order of arrival. A capability question is entered before it is answered, held or
    // refused, so a test that waits for one call can continue while the answer is still due.
    std::vector<Call> calls;
    // When the capability question was last answered, in monotonic microseconds.
    gint64 answeredAt = 0;

  private:
    // Handles both methods of the interface. What is not GetCapabilities is taken for Notify,
    // because the description declares no third method. The invocation belongs to this code from
    // here on: it is answered before the return or parked in `held`.
    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                       gpointer data) {
        auto* self = static_cast<NotificationServer*>(data);
        Call call;
        call.method = method;
        call.at = g_get_monotonic_time();
        if (call.method == "GetCapabilities") {
            self->calls.push_back(call);
            if (self->options.holdCapabilities) {
                self->held.push_back(invocation);
                return;
            }
            if (self->options.failCapabilities) {
                g_dbus_method_invocation_return_dbus_error(
                    invocation, "org.freedesktop.DBus.Error.Failed", "not today");
                return;
            }
            if (self->options.answerDelay.count() > 0) {
                // The invocation and its timer are added together, so the front of one list
                // belongs to the front of the other when answerLate runs.
                self->held.push_back(invocation);
                self->lateAnswers.push_back(
                    g_timeout_add(static_cast<guint>(self->options.answerDelay.count()),
                                  &NotificationServer::answerLate, self));
                return;
            }
            self->answerCapabilities(invocation);
            return;
        }
        const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        GVariantIter* actions = nullptr;
        GVariantIter* hints = nullptr;
        // The "&s" parts point into `parameters`, so the texts are copied into `call` below. The
        // two iterators are allocated for the caller and have to be freed at the end.
        g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app, &call.replacesId, &icon, &summary,
                      &body, &actions, &hints, &call.timeout);
        call.appName = app;
        call.icon = icon;
        call.summary = summary;
        call.body = body;
        call.actions = g_variant_iter_n_children(actions);
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        // The loop call releases the previous value itself, so the body must not unref it. Leaving
        // with `break` would leak the current value; `continue` is fine.
        while (g_variant_iter_loop(hints, "{&sv}", &key, &value)) {
            if (std::string_view(key) == "image-data") {
                call.imageType = g_variant_get_type_string(value);
                if (call.imageType == "(iiibiiay)") {
                    gint width = 0, height = 0, stride = 0, bits = 0, channels = 0;
                    gboolean alpha = FALSE;
                    GVariant* data = nullptr;
                    // "@ay" hands out the byte array as a value with its own reference, which is
                    // why it is unreffed after the pixel is read.
                    g_variant_get(value, "(iiibii@ay)", &width, &height, &stride, &alpha, &bits,
                                  &channels, &data);
                    gsize length = 0;
                    const auto* bytes = static_cast<const std::uint8_t*>(
                        g_variant_get_fixed_array(data, &length, 1));
                    // Row offset plus column offset of the middle pixel. A 4 by 4 picture with a
                    // stride of 16 gives 2 * 16 + 2 * 4 = 40. The stride is used instead of width
                    // times channels because rows may be padded.
                    const gsize centre = (height / 2) * stride + (width / 2) * channels;
                    if (centre + 4 <= length && alpha && bits == 8 && channels == 4) {
                        call.imageCentre = bytes[centre] << 24 | bytes[centre + 1] << 16 |
                                           bytes[centre + 2] << 8 | bytes[centre + 3];
                    }
                    g_variant_unref(data);
                }
                // The picture stays out of `hints`, so a test can compare the whole map without
                // spelling out pixel bytes.
                continue;
            }
            // The printed form keeps GVariant's quotes: a string hint lumaro is stored as
            // 'lumaro', and the expected maps contain those quotes.
            gchar* text = g_variant_print(value, FALSE);
            call.hints[key] = {text, g_variant_get_type_string(value)};
            g_free(text);
        }
        g_variant_iter_free(actions);
        g_variant_iter_free(hints);
        // The call is stored before the reply is made, so the number returned as the
        // notification's id is at least 1. After one capability question the first notification
        // gets 2.
        self->calls.push_back(call);
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(u)", static_cast<guint32>(self->calls.size())));
    }

    void answerCapabilities(GDBusMethodInvocation* invocation) {
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
        for (const auto& capability : options.capabilities) {
            g_variant_builder_add(&list, "s", capability.c_str());
        }
        // Stamped just before the reply is sent, so a notification the center sends because of
        // this answer carries a time no earlier than this one.
        answeredAt = g_get_monotonic_time();
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
    }

    static gboolean answerLate(gpointer data) {
        // This timer ends with the return below, so its id has to leave the list; otherwise the
        // destructor would try to remove a source that no longer exists.
        auto* self = static_cast<NotificationServer*>(data);
        // Equal delays fire in the order they were set.
        self->lateAnswers.erase(self->lateAnswers.begin());
        if (!self->held.empty()) {
            self->answerCapabilities(self->held.front());
            self->held.erase(self->held.begin());
        }
        return G_SOURCE_REMOVE;
    }

    Options options;
    // Invocations still owed an answer, oldest first. They leave through answerLate or, at the
    // latest, through the destructor.
    std::vector<GDBusMethodInvocation*> held;
    // Ids of the timers that have not fired yet.
    std::vector<guint> lateAnswers;
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* info = nullptr;
    guint registration = 0;
};

// Members are destroyed in reverse order, so the log and the scheduler outlive the center that was
// given them, and the bus outlives both of its clients. The server is not started here, because
// one test posts before there is a service.
struct DbusFixture : ::testing::Test {
    PrivateSessionBus bus;
    RecordingLog log;
    GlibScheduler scheduler;
    std::unique_ptr<NotificationServer> server;
    std::unique_ptr<DbusNotificationCenter> center =
        std::make_unique<DbusNotificationCenter>(log, scheduler);

    // The new server is built before the old one is let go. A test that starts a second one has to
    // reset `server` first, or the old one would still hold the name when the new one asks for it.
    void startServer(NotificationServer::Options options = {}) {
        server = std::make_unique<NotificationServer>(bus.address(), std::move(options));
    }
    // Counts capability questions as well: one question and two notifications make 3. The server
    // must have been started.
    bool waitForCalls(std::size_t count) {
        return spinUntil([&] { return server->calls.size() >= count; });
    }
    // Counts notifications alone, for tests in which the question should not matter.
    bool waitForNotifications(std::size_t count, double seconds = 5) {
        return spinUntil([&] { return server->notifyCalls().size() >= count; }, seconds);
    }
    // The center goes first, so it sends nothing more to a server that is being taken down.
    void TearDown() override {
        center.reset();
        server.reset();
        // Lets replies still on their way release the connection before the bus goes down.
        spinFor(0.05);
    }
};

TEST_F(DbusFixture, ANotificationCarriesTheAppNameAndTheSoundHint) {
    startServer();
    center->setIcon(VeskGlyph::picture());
    center->requestAuthorization();
    center->notify("BUY ETH 4h", "Confidence 72", NotificationSound::defaultSound);
    center->notify("Alarm BTC", "", NotificationSound::silent);
    ASSERT_TRUE(waitForCalls(3));
    // The wait above ends as soon as the third call is in. Spinning on gives a surplus call time
    // to show up, so that the exact comparison below would catch it.
    spinFor(0.05);
    ASSERT_EQ(server->methods(), (std::vector<std::string>{"GetCapabilities", "Notify", "Notify"}));

    const auto& loud = server->calls[1];
    EXPECT_EQ(loud.appName, "Lumaro");
    // In the notification interface an id of 0 asks for a new notification instead of replacing
    // one, and a timeout of -1 leaves the duration to the service.
    EXPECT_EQ(loud.replacesId, 0u);
    EXPECT_EQ(loud.icon, "");
    EXPECT_EQ(loud.summary, "BUY ETH 4h");
    EXPECT_EQ(loud.body, "Confidence 72");
    EXPECT_EQ(loud.actions, 0u);
    EXPECT_EQ(loud.timeout, -1);
    using Hints = std::map<std::string, std::pair<std::string, std::string>>;
    EXPECT_EQ(loud.hints, (Hints{{"sound-name", {"'message-new-instant'", "s"}},
                                 {"desktop-entry", {"'lumaro'", "s"}}}));
    // The status glyph travels as the icon: the candle's green at its centre, opaque.
    EXPECT_EQ(loud.imageType, "(iiibiiay)");
    EXPECT_EQ(loud.imageCentre, 0x10B981FFu);

    const auto& quiet = server->calls[2];
    EXPECT_EQ(quiet.summary, "Alarm BTC");
    EXPECT_EQ(quiet.body, "") << "an empty body is still sent";
    EXPECT_EQ(quiet.replacesId, 0u);
    EXPECT_EQ(quiet.hints,
              (Hints{{"suppress-sound", {"true", "b"}}, {"desktop-entry", {"'lumaro'", "s"}}}));
    EXPECT_EQ(quiet.imageType, "(iiibiiay)");
    // Has to stop the test when it fails, because the next line dereferences the optional.
    ASSERT_TRUE(center->capabilities().has_value());
    EXPECT_EQ(*center->capabilities(), (std::vector<std::string>{"body", "body-markup", "sound"}));
}

TEST_F(DbusFixture, WithoutALaunchProbeTheFirstNotificationAsksOnceAndTheRestWait) {
    startServer();
    // Posted without spinning in between, so the later two find the first one's question still
    // open. They carry the same text and still have to arrive as three notifications.
    for (int i = 0; i < 3; ++i) {
        center->notify("Alarm BTC", "same", NotificationSound::silent);
    }
    ASSERT_TRUE(waitForCalls(4));
    spinFor(0.05);
    EXPECT_EQ(server->methods(),
              (std::vector<std::string>{"GetCapabilities", "Notify", "Notify", "Notify"}));
    center->notify("later", "", NotificationSound::silent);
    ASSERT_TRUE(waitForCalls(5));
    EXPECT_EQ(server->calls.back().method, "Notify") << "the answer is kept";
}

TEST_F(DbusFixture, AServiceThatNeverAnswersTheCapabilityQuestionHoldsNotificationsOnlyBriefly) {
    // The short wait keeps the test quick, yet leaves room for the 100 ms check below to fall
    // inside it.
    center =
        std::make_unique<DbusNotificationCenter>(log, scheduler, std::chrono::milliseconds(300));
    startServer({.holdCapabilities = true});
    center->notify("Alarm BTC", "BTC & ETH", NotificationSound::silent);
    ASSERT_TRUE(waitForCalls(1));
    spinFor(0.1);
    EXPECT_EQ(server->methods(), (std::vector<std::string>{"GetCapabilities"}))
        << "the notification waits while the answer may still come";
    // Here the 300 ms run out and the notification leaves without an answer.
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(server->calls[1].summary, "Alarm BTC");
    EXPECT_EQ(server->calls[1].body, "BTC &amp; ETH")
        << "no answer: the body may be read as markup";
    EXPECT_FALSE(center->capabilities().has_value());
}

TEST_F(DbusFixture, ABacklogGoesOutCompleteAndInOrder) {
    startServer();
    // The loop does not spin, so these pile up before the first can leave. The number has to stay
    // within the center's waiting limit, beyond which the oldest are dropped.
    for (int i = 0; i < 100; ++i) {
        center->notify("signal " + std::to_string(i), "", NotificationSound::defaultSound);
    }
    ASSERT_TRUE(waitForCalls(101));
    spinFor(0.05);
    ASSERT_EQ(server->calls.size(), 101u);
    // Entry 0 is the capability question, so notification i sits at i + 1.
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(server->calls[i + 1].summary, "signal " + std::to_string(i));
    }
}

TEST_F(DbusFixture, NotifyReturnsBeforeTheServiceHasSeenAnything) {
    startServer();
    center->notify("BUY BTC ", "Confidence 0", NotificationSound::defaultSound);
    // Nothing has spun the main loop yet. If notify waited for the service by running the loop
    // itself, the server would have recorded a call by now.
    EXPECT_TRUE(server->calls.empty());
    EXPECT_TRUE(waitForCalls(2));
}

TEST_F(DbusFixture, PageTextIsEscapedWheneverTheServiceMightReadMarkup) {
    // Escaping touches &, < and >; both kinds of quotes come through as they are.
    const std::string body = "<b>5 & 6</b> <a href=\"https://x\">link</a> <img src='y'/>";
    const std::string escaped =
        "&lt;b&gt;5 &amp; 6&lt;/b&gt; &lt;a href=\"https://x\"&gt;link&lt;/a&gt; "
        "&lt;img src='y'/&gt;";
    struct Row {
        const char* what;
        NotificationServer::Options server;
        std::string expectedBody;
    };
    // The second value in the braces is failCapabilities. A service whose answer is an error is
    // treated like one that reads markup, because unescaped text could then be taken for tags.
    const Row rows[] = {
        {"a markup server", {{"body", "body-markup"}, false}, escaped},
        {"a plain-text server", {{"body", "sound"}, false}, body},
        {"a server that does not say", {{}, true}, escaped},
    };
    for (const Row& row : rows) {
        // A center keeps the answer it got, so a new one is needed to ask the next row's server.
        center = std::make_unique<DbusNotificationCenter>(log, scheduler);
        startServer(row.server);
        center->notify("<b>Alarm</b> & co", body, NotificationSound::silent);
        ASSERT_TRUE(waitForCalls(2)) << row.what;
        EXPECT_EQ(server->calls[1].body, row.expectedBody) << row.what;
        EXPECT_EQ(server->calls[1].summary, "<b>Alarm</b> & co") << "titles are never markup";
        center.reset();
        server.reset();
        spinFor(0.02);
    }
}

TEST_F(DbusFixture, TextThatIsNotUtf8ArrivesRepairedInsteadOfBreakingTheCall) {
    startServer();
    // The byte ff cannot occur in UTF-8. The byte c3 opens a two-byte character, but "(" cannot
    // continue it, so c3 alone is replaced and the bracket stays. D-Bus strings must be valid
    // UTF-8, so the bytes could not be sent as they are.
    center->notify("Alarm \xff", "bad \xc3( text", NotificationSound::silent);
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_TRUE(g_utf8_validate(server->calls[1].summary.c_str(), -1, nullptr));
    EXPECT_EQ(server->calls[1].summary, "Alarm \uFFFD");
    EXPECT_EQ(server->calls[1].body, "bad \uFFFD( text");
}

TEST_F(DbusFixture, NoServiceCostsNothingAndALaterServiceIsFound) {
    center->requestAuthorization();
    // With no service to take it, this one is dropped and not saved up: the later server sees one
    // question and one notification. The failed attempt is not held against the next, which asks
    // again.
    center->notify("lost", "", NotificationSound::silent);
    spinFor(0.2);
    EXPECT_FALSE(center->capabilities().has_value());

    startServer();
    center->notify("found", "", NotificationSound::defaultSound);
    ASSERT_TRUE(waitForCalls(2));
    spinFor(0.05);
    EXPECT_EQ(server->methods(), (std::vector<std::string>{"GetCapabilities", "Notify"}));
    EXPECT_EQ(server->calls[1].summary, "found");
}

TEST_F(DbusFixture, AnAnswerForADestroyedCenterIsDropped) {
    startServer();
    center->notify("gone", "", NotificationSound::silent);
    ASSERT_TRUE(waitForCalls(1));
    // The question has been received, but its reply has not been handled by the center. The reply
    // then meets a center that is gone, and neither the waiting notification nor freed memory may
    // be touched.
    center.reset();  // while the capabilities are on their way back
    spinFor(0.2);
    EXPECT_EQ(server->methods(), std::vector<std::string>{"GetCapabilities"})
        << "what waited for the answer went with its center";
}

std::string repeated(const std::string& unit, std::size_t times) {
    std::string text;
    // Reserved up front because one test builds a text of 36 MiB.
    text.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        text += unit;
    }
    return text;
}

// Title and body are cut separately, and the limit counts the bytes that are sent, after repair
// and escaping.
TEST_F(DbusFixture, LongTextsAreCutBetweenWholeCharactersAndNeverInsideAnEscape) {
    constexpr std::size_t limit = DbusNotificationCenter::textLimit;
    static_assert(limit == 4096, "the rows below are worked out for 4 KiB");
    const std::vector<std::string> markup = {"body", "body-markup"};
    const std::vector<std::string> plain = {"body"};
    struct Row {
        const char* what;
        std::vector<std::string> capabilities;
        std::string title;
        std::string body;
        std::string expectedTitle;
        std::string expectedBody;
    };
    // Worked out for 4096 bytes: "&lt;" takes 4, so 1024 fit exactly. Behind an "a" 1023 fit,
    // making 4093, and one more would make 4097. The euro sign takes 3 bytes: 1365 make 4095. A
    // stray ff is one byte but becomes a 3-byte replacement character, so it also stops at 1365.
    const Row rows[] = {
        {"escapes that fill the limit exactly", markup, "t", repeated("<", 100000), "t",
         repeated("&lt;", 1024)},
        {"an escape that would cross the limit is left out whole", markup, "t",
         "a" + repeated("<", 2000), "t", "a" + repeated("&lt;", 1023)},
        {"titles are never escaped", markup, repeated("<", 5000), "", repeated("<", limit), ""},
        {"a plain server gets the characters themselves", plain, "t", repeated("<", 5000), "t",
         repeated("<", limit)},
        {"three-byte characters", plain, repeated("\u20AC", 2000), repeated("\u20AC", 2000),
         repeated("\u20AC", 1365), repeated("\u20AC", 1365)},
        {"four-byte characters behind one byte", markup, "x" + repeated("\U0001F600", 2000),
         "x" + repeated("\U0001F600", 2000), "x" + repeated("\U0001F600", 1023),
         "x" + repeated("\U0001F600", 1023)},
        {"text at the limit is kept whole", plain, repeated("x", limit), repeated("y", limit),
         repeated("x", limit), repeated("y", limit)},
        {"repaired bytes count as what they become", plain, "t", repeated("\xff", 5000), "t",
         repeated("\uFFFD", 1365)},
    };
    for (const Row& row : rows) {
        center = std::make_unique<DbusNotificationCenter>(log, scheduler);
        startServer({row.capabilities});
        center->notify(row.title, row.body, NotificationSound::silent);
        ASSERT_TRUE(waitForNotifications(1)) << row.what;
        // A copy is needed here: the list is a temporary, and a reference to its first element
        // would dangle after this line.
        const auto sent = server->notifyCalls().front();
        EXPECT_EQ(sent.summary, row.expectedTitle) << row.what;
        EXPECT_EQ(sent.body, row.expectedBody) << row.what;
        center.reset();
        server.reset();
        spinFor(0.02);
    }
}

// 36 Mi characters grow to 144 MiB when escaped, above the 128 MiB that D-Bus allows for one
// message. That the second notification arrives shows that the connection survived the first.
TEST_F(DbusFixture, AHugeBodyGoesOutCutAndTheNotificationsAfterItStillArrive) {
    startServer();
    // Escaped, this is more than the largest message a bus carries; a bus drops the connection
    // that sends one.
    center->notify("Alarm BTC", repeated("<", 36 * 1024 * 1024), NotificationSound::silent);
    center->notify("next", "fine", NotificationSound::silent);
    ASSERT_TRUE(waitForNotifications(2));
    const auto sent = server->notifyCalls();
    EXPECT_EQ(sent[0].body, repeated("&lt;", 1024));
    EXPECT_EQ(sent[1].summary, "next");
}

TEST_F(DbusFixture, ANotificationWaitsForOneCapabilityAnswerAtMostAndNoLongerThanTheWait) {
    constexpr auto wait = std::chrono::milliseconds(300);
    // Room for a loaded machine; a notification held for a second question would take a whole
    // further wait.
    constexpr gint64 slackUs = 250000;
    struct Row {
        const char* what;
        NotificationServer::Options server;
        // When each notification is posted, in milliseconds from the first.
        std::vector<int> postedAtMs;
        // Whether the center should know the capabilities at the end of the row.
        bool answered;
    };
    // In the first row the wait ends at about 300 ms, and later notifications go straight out
    // instead of asking again. In the second the answer comes at about 600 ms: the posts at 0, 100
    // and 200 have left escaped by then, and those at 900 and 1000 go out as plain text.
    const Row rows[] = {
        {"a service that never answers",
         {.holdCapabilities = true},
         {0, 100, 200, 300, 400, 500, 600, 700},
         false},
        {"a service that answers after twice the wait",
         {.capabilities = {"body"}, .answerDelay = 2 * wait},
         {0, 100, 200, 900, 1000},
         true},
    };
    for (const Row& row : rows) {
        center = std::make_unique<DbusNotificationCenter>(log, scheduler, wait);
        startServer(row.server);
        const gint64 start = g_get_monotonic_time();
        std::vector<gint64> postedAt;
        for (const int ms : row.postedAtMs) {
            // Counted from the common start, so small delays do not add up from one post to the
            // next. Spinning here also lets the center's wait and the server's late answer come
            // due between posts.
            spinUntil([&] { return g_get_monotonic_time() >= start + ms * 1000; });
            postedAt.push_back(g_get_monotonic_time());
            center->notify("n" + std::to_string(postedAt.size()), "a<b", NotificationSound::silent);
        }
        ASSERT_TRUE(waitForNotifications(postedAt.size())) << row.what;
        spinFor(0.05);

        const auto sent = server->notifyCalls();
        ASSERT_EQ(sent.size(), postedAt.size()) << row.what;
        const auto methods = server->methods();
        EXPECT_EQ(std::count(methods.begin(), methods.end(), "GetCapabilities"), 1)
            << row.what << ": one question, however many notifications";
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].summary, "n" + std::to_string(i + 1)) << row.what;
            // Both times are monotonic microseconds. 300 ms and the slack make 550000, still below
            // the 600000 that two waits would take.
            EXPECT_LE(sent[i].at - postedAt[i], wait.count() * 1000 + slackUs)
                << row.what << ": notification " << i + 1;
            // Before the answer the service may read markup; after it, it says it does not.
            const bool afterAnswer = server->answeredAt != 0 && sent[i].at > server->answeredAt;
            EXPECT_EQ(sent[i].body, afterAnswer ? "a<b" : "a&lt;b")
                << row.what << ": notification " << i + 1;
        }
        EXPECT_EQ(center->capabilities().has_value(), row.answered) << row.what;
        if (row.answered) {
            EXPECT_EQ(sent.back().body, "a<b") << "the late answer is used";
        }
        center.reset();
        server.reset();
        spinFor(0.02);
    }
}

TEST_F(DbusFixture, AFloodKeepsTheNewestNotificationsInOrderAndIsLoggedOnce) {
    startServer();
    constexpr std::size_t limit = DbusNotificationCenter::waitingLimit;
    // The surplus of 72 is what has to be dropped.
    constexpr std::size_t posted = limit + 72;
    // All of them are posted while the bus is still being found, so all of them wait.
    for (std::size_t i = 0; i < posted; ++i) {
        center->notify("flood " + std::to_string(i), "", NotificationSound::silent);
    }
    ASSERT_TRUE(waitForNotifications(limit));
    // Time for a notification beyond the limit to turn up, if one had been kept.
    spinFor(0.1);
    const auto sent = server->notifyCalls();
    ASSERT_EQ(sent.size(), limit);
    for (std::size_t i = 0; i < limit; ++i) {
        // The oldest are the ones dropped, so the first to arrive is "flood 72" and the last is
        // the last one posted.
        EXPECT_EQ(sent[i].summary, "flood " + std::to_string(posted - limit + i));
    }
    // One line although 72 were dropped, so a flood does not fill the log too.
    ASSERT_EQ(log.lines.size(), 1u);
    // Searching backwards from position 0 can match just at the start, which makes this a test for
    // the prefix.
    EXPECT_EQ(log.lines[0].rfind("Lumaro: ", 0), 0u) << log.lines[0];
}

// Does without the fixture, which keeps a single bus for the whole test; here the first has to end
// and a second to take its place while the center lives on.
TEST(DbusBusLoss, ABusThatGoesAwayIsFoundAgainAndTheProcessLivesOn) {
    RecordingLog log;
    GlibScheduler scheduler;
    auto firstBus = std::make_unique<PrivateSessionBus>();
    auto first =
        std::make_unique<NotificationServer>(firstBus->address(), NotificationServer::Options{});
    auto center = std::make_unique<DbusNotificationCenter>(log, scheduler);
    center->notify("before", "", NotificationSound::silent);
    // The notification has to arrive before the bus is stopped; it shows that the center had a
    // working connection to lose.
    ASSERT_TRUE(spinUntil([&] { return first->notifyCalls().size() == 1; }));

    // A connection that ends the process when its bus goes would end this test here.
    first.reset();
    firstBus->stop();
    // Lets the center's side notice the closed connection before another bus exists.
    spinFor(0.2);
    firstBus.reset();

    PrivateSessionBus secondBus;
    NotificationServer second(secondBus.address(), {});
    // The same center as before, with no call to tell it about the change: posting is enough to
    // make it find the new bus.
    center->notify("after", "", NotificationSound::silent);
    ASSERT_TRUE(spinUntil([&] { return !second.notifyCalls().empty(); }));
    EXPECT_EQ(second.notifyCalls().front().summary, "after");
    // Locals are destroyed in reverse order, so without this line the center would outlast the
    // second server and its bus. The spin after it lets replies still under way finish.
    center.reset();
    spinFor(0.05);
}

}  // namespace
}  // namespace Corvanta
