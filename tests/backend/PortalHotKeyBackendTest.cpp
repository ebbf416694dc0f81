// The shortcut-service hot key against the stand-in portal of the end-to-end tests, on a private
// session bus: the same program that speaks the documented interface to the real binary.
#include "backend/gtk/PortalHotKeyBackend.hpp"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PrivateSessionBus.hpp"
#include "backend/gtk/Holders.hpp"
#include "fakes/FakeHotKeyBackend.hpp"
#include "fakes/Recorders.hpp"
#include "platform/Editing.hpp"

namespace Corvanta {
namespace {

using namespace Fakes;

constexpr std::uint32_t keyT = 20;
constexpr std::uint32_t keyK = 37;
constexpr std::uint32_t altSuper = modifierAlt | modifierSuper;
constexpr std::uint32_t controlAlt = modifierControl | modifierAlt;

// Handed to the backend as its key lookup. The name ends up as the last part of the trigger, so
// keyT with Alt and Super is requested as "LOGO+ALT+t". Other codes give an empty name.
std::string keysymNames(std::uint32_t evdevCode) {
    return evdevCode == keyT ? "t" : evdevCode == keyK ? "k" : "";
}

std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

// Opens a separate connection instead of the process's shared one, so each caller is a peer with a
// bus name of its own. The message-bus flag makes GIO register with the daemon, which is what
// assigns that name. Errors are not reported: the result is then null, and otherwise the caller
// owns the reference.
GDBusConnection* connectTo(const std::string& address) {
    return g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

// Member order matters: the bus must be up before `user` asks for its address, and the log and the
// fallback must exist before the backend that uses them. Destruction runs the other way, so the
// connection is released before its daemon stops.
struct PortalFixture : ::testing::Test {
    PrivateSessionBus bus;
    GObjectRef<GDBusConnection> user{connectTo(bus.address())};
    std::string directory;
    // Zero means there is no child to end; TearDown and the loop over failing portals both test
    // for it.
    GPid portal = 0;
    RecordingLog log;
    FakeHotKeyBackend fallback;
    std::unique_ptr<PortalHotKeyBackend> backend;
    int presses = 0;
    int renames = 0;

    void SetUp() override {
        ASSERT_NE(user, nullptr);
        GText made{g_dir_make_tmp("lumaro-portal-XXXXXX", nullptr)};
        directory = made.get();
        backend = std::make_unique<PortalHotKeyBackend>(log, fallback, &keysymNames);
        backend->installHandler([this] { ++presses; });
        backend->observeDescription([this] { ++renames; });
    }

    void TearDown() override {
        // The backend goes first, so that ending the portal below is not taken for a portal that
        // vanished during use.
        backend.reset();
        if (portal != 0) {
            kill(portal, SIGTERM);
            g_spawn_close_pid(portal);
        }
        // The directory can only be removed once it is empty, so the log goes first.
        std::remove((directory + "/portal.jsonl").c_str());
        g_rmdir(directory.c_str());
    }

    std::string portalLog() const { return readFile(directory + "/portal.jsonl"); }

    // The ASSERT macros need a void method, and a failure leaves only this method, not the test
    // that called it.
    void startPortal(std::vector<std::string> options = {}) {
        std::vector<std::string> argv = {"/usr/bin/python3", "-B", LUMARO_PORTAL_STANDIN, "--log",
                                         directory + "/portal.jsonl"};
        argv.insert(argv.end(), options.begin(), options.end());
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        // The pointers refer to the strings inside argv, so argv must stay unchanged until the
        // spawn. The list ends with a null pointer, as g_spawn_async expects.
        for (auto& arg : argv) {
            args.push_back(arg.data());
        }
        args.push_back(nullptr);
        GError* error = nullptr;
        // The null environment lets the child inherit this process's variables, including the
        // session bus address set by the private bus.
        ASSERT_TRUE(g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &portal, &error))
            << (error != nullptr ? error->message : "");
        // A spawned process is not yet a portal. Registering before the name is owned could look
        // like a missing portal and send the key to the fallback.
        ASSERT_TRUE(spinUntil([this] { return nameOwned(); }, 20)) << "the stand-in did not start";
    }

    // Asks the bus daemon, not the portal, so it also works while no portal runs. A failed call
    // counts as not owned.
    bool nameOwned() {
        const GVariantRef reply{g_dbus_connection_call_sync(
            user.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", PortalHotKeyBackend::busName),
            G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr)};
        gboolean owned = FALSE;
        if (reply != nullptr) {
            g_variant_get(reply.get(), "(b)", &owned);
        }
        return owned != FALSE;
    }

    // What the user does on the desktop, through the stand-in's control object; the number of
    // sessions it reached.
    std::uint32_t control(const char* method, GVariant* parameters) {
        // The call blocks for its reply without running the default main loop, so a resulting
        // signal is seen only once the caller spins. Zero means that no session was reached or
        // that the call failed.
        const GVariantRef reply{g_dbus_connection_call_sync(
            user.get(), PortalHotKeyBackend::busName, "/nl/lumaro/test/ShortcutsPortal",
            "nl.lumaro.test.ShortcutsPortal", method, parameters, G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr)};
        std::uint32_t reached = 0;
        if (reply != nullptr) {
            g_variant_get(reply.get(), "(u)", &reached);
        }
        return reached;
    }
    std::uint32_t press(const char* method = "Activate") {
        return control(method, g_variant_new("(s)", "toggle-overlay"));
    }

    // Registration returns before the portal has answered. A non-empty description marks the end
    // of the exchange, so tests continue with a bound shortcut and one rename already counted.
    void bindAltSuperT() {
        startPortal();
        ASSERT_TRUE(backend->registerCombination(keyT, altSuper));
        ASSERT_TRUE(spinUntil([this] { return !backend->desktopDescription().empty(); }))
            << portalLog();
    }
};

TEST_F(PortalFixture, BindsOneShortcutWithTheStoredCombinationAndShowsTheDesktopsName) {
    bindAltSuperT();
    EXPECT_EQ(backend->desktopDescription(), "Super+Alt+T");
    // The first name counts as a change as well, which is why a later real rename brings the
    // counter to 2.
    EXPECT_EQ(renames, 1);
    const std::string calls = portalLog();
    EXPECT_EQ(count(calls, "\"method\": \"CreateSession\""), 1) << calls;
    EXPECT_EQ(count(calls, "\"method\": \"BindShortcuts\""), 1) << calls;
    EXPECT_NE(calls.find("[[\"toggle-overlay\", {\"description\": \"Toon / verberg overlay\", "
                         "\"preferred_trigger\": \"LOGO+ALT+t\"}]]"),
              std::string::npos)
        << calls;
    // The desktop holds the key; the X11 grab stays untouched.
    EXPECT_EQ(fallback.held, std::nullopt);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(PortalFixture, EachActivationIsOnePressAndTheReleaseIsNone) {
    bindAltSuperT();
    const struct {
        const char* signal;
        int pressesAfter;
    } steps[] = {{"Activate", 1}, {"Deactivate", 1}, {"Activate", 2}, {"Deactivate", 2}};
    for (const auto& step : steps) {
        ASSERT_EQ(press(step.signal), 1U);
        // Waits for one press more than allowed, so the full half second normally passes and a
        // surplus press would show. After the first Deactivate it waits for 2 and then expects 1.
        spinUntil([&] { return presses == step.pressesAfter + 1; }, 0.5);
        EXPECT_EQ(presses, step.pressesAfter) << step.signal;
    }
}

TEST_F(PortalFixture, SignalsFromAnyOtherPeerAreIgnored) {
    bindAltSuperT();
    const std::string calls = portalLog();
    // The 11 skips the key, colon, space and opening quote; the value runs to the next quote. The
    // 19 for the session handle works the same way.
    const auto senderAt = calls.find("\"sender\": \"") + 11;
    const std::string ours = calls.substr(senderAt, calls.find('"', senderAt) - senderAt);
    const auto sessionAt = calls.find("\"session_handle\": \"") + 19;
    const std::string session = calls.substr(sessionAt, calls.find('"', sessionAt) - sessionAt);
    // Also catches a failed search: without the key, npos + 19 wraps to 18 and would cut out
    // unrelated text.
    ASSERT_EQ(session.rfind("/org/freedesktop/portal/desktop/session/", 0), 0U) << calls;

    // Another program on the bus sends us what the portal would: a press, and a new name.
    const GObjectRef<GDBusConnection> impostor{connectTo(bus.address())};
    GVariantBuilder none;
    g_variant_builder_init(&none, G_VARIANT_TYPE_VARDICT);
    // Addressed to the backend's own bus name, with the real path, interface, session and
    // shortcut, so that only the sender differs from a genuine signal.
    g_dbus_connection_emit_signal(impostor.get(), ours.c_str(), PortalHotKeyBackend::objectPath,
                                  PortalHotKeyBackend::interfaceName, "Activated",
                                  g_variant_new("(ost@a{sv})", session.c_str(), "toggle-overlay",
                                                guint64{1}, g_variant_builder_end(&none)),
                                  nullptr);
    GVariantBuilder shortcut;
    g_variant_builder_init(&shortcut, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&shortcut, "{sv}", "trigger_description", g_variant_new_string("Nep+X"));
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&list, "(s@a{sv})", "toggle-overlay", g_variant_builder_end(&shortcut));
    // The plain array format takes the builder itself and ends it, whereas the "@" formats above
    // need a finished value.
    g_dbus_connection_emit_signal(impostor.get(), ours.c_str(), PortalHotKeyBackend::objectPath,
                                  PortalHotKeyBackend::interfaceName, "ShortcutsChanged",
                                  g_variant_new("(oa(sa{sv}))", session.c_str(), &list), nullptr);
    // Emitting only queues the signals. Flushing sends them before the wait starts, so the half
    // second is spent on delivery.
    g_dbus_connection_flush_sync(impostor.get(), nullptr, nullptr);
    spinFor(0.5);
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(backend->desktopDescription(), "Super+Alt+T");

    // The portal itself is still heard.
    ASSERT_EQ(press(), 1U);
    EXPECT_TRUE(spinUntil([this] { return presses == 1; }));
}

TEST_F(PortalFixture, ANewNameFromTheDesktopIsShown) {
    bindAltSuperT();
    ASSERT_EQ(control("Rename", g_variant_new("(ss)", "toggle-overlay", "Meta+Alt+T")), 1U);
    EXPECT_TRUE(spinUntil([this] { return backend->desktopDescription() == "Meta+Alt+T"; }));
    EXPECT_EQ(renames, 2);
}

TEST_F(PortalFixture, ANewCombinationIsBoundInANewSessionAndTheOldOneIsClosed) {
    bindAltSuperT();
    ASSERT_TRUE(backend->registerCombination(keyK, controlAlt));
    // Emptied at once, then the desktop's name for the new combination.
    EXPECT_EQ(backend->desktopDescription(), "");
    ASSERT_TRUE(spinUntil([this] { return backend->desktopDescription() == "Ctrl+Alt+K"; }))
        << portalLog();
    // Waited for separately, as the new name does not prove that the close has been logged yet.
    EXPECT_TRUE(spinUntil([this] { return count(portalLog(), "Session.Close") == 1; }))
        << portalLog();
    const std::string calls = portalLog();
    EXPECT_EQ(count(calls, "\"method\": \"CreateSession\""), 2) << calls;
    EXPECT_NE(calls.find("\"preferred_trigger\": \"CTRL+ALT+k\""), std::string::npos) << calls;
    // Only the new session is left to press in.
    EXPECT_EQ(press(), 1U);
    EXPECT_TRUE(spinUntil([this] { return presses == 1; }));

    // Letting go closes that one too; a press reaches nobody.
    backend->unregisterCombination();
    EXPECT_EQ(backend->desktopDescription(), "");
    // The close must be logged before the press below, or that press could still reach the open
    // session.
    EXPECT_TRUE(spinUntil([this] { return count(portalLog(), "Session.Close") == 2; }));
    EXPECT_EQ(press(), 0U);
    EXPECT_EQ(fallback.held, std::nullopt);
}

TEST_F(PortalFixture, AMissingOrRefusingPortalHandsTheKeyToTheX11GrabWithOneLogLine) {
    const struct {
        const char* name;
        bool portal;
        std::vector<std::string> options;
        const char* reason;
    } cases[] = {
        {"no portal on the bus", false, {}, "geen GlobalShortcuts-portal"},
        {"a portal of version 0", true, {"--version", "0"}, "versie 0"},
        {"the session cancelled", true, {"--session-response", "1"}, "sessie geweigerd"},
        {"the session failed", true, {"--session-response", "2"}, "sessie mislukt"},
        {"the binding cancelled", true, {"--bind-response", "1"}, "sneltoets geweigerd"},
        {"the binding failed", true, {"--bind-response", "2"}, "sneltoets mislukt"},
    };
    // The cases share one backend, so each must leave no combination held, no log lines and no
    // portal behind for the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.portal) {
            startPortal(c.options);
        }
        // True even without a portal: the refusal comes later and shows in the fallback and the
        // log.
        ASSERT_TRUE(backend->registerCombination(keyT, altSuper));
        ASSERT_TRUE(spinUntil([this] { return fallback.held.has_value(); })) << portalLog();
        EXPECT_EQ(fallback.held, FakeHotKeyBackend::Combination(keyT, altSuper));
        // Leaves time for a second log line, so the count below proves there is exactly one.
        spinFor(0.2);
        ASSERT_EQ(log.lines.size(), 1U);
        EXPECT_NE(log.lines[0].find(c.reason), std::string::npos) << log.lines[0];
        EXPECT_NE(log.lines[0].find("X11-toetsgreep gebruikt"), std::string::npos) << log.lines[0];
        EXPECT_EQ(backend->desktopDescription(), "");
        // The X11 grab is let go with the combination.
        backend->unregisterCombination();
        EXPECT_EQ(fallback.held, std::nullopt);

        log.lines.clear();
        if (portal != 0) {
            kill(portal, SIGTERM);
            g_spawn_close_pid(portal);
            portal = 0;
            // Until the old process gives up the name, the next startPortal would mistake it for
            // its own child.
            ASSERT_TRUE(spinUntil([this] { return !nameOwned(); }));
        }
    }
}

// The key moves to the fallback after a successful binding, without the combination being
// registered again.
TEST_F(PortalFixture, APortalThatEndsHandsTheKeyToTheX11Grab) {
    bindAltSuperT();
    kill(portal, SIGTERM);
    ASSERT_TRUE(spinUntil([this] { return fallback.held.has_value(); }));
    EXPECT_EQ(fallback.held, FakeHotKeyBackend::Combination(keyT, altSuper));
    ASSERT_EQ(log.lines.size(), 1U);
    EXPECT_NE(log.lines[0].find("verdwenen"), std::string::npos) << log.lines[0];
    EXPECT_EQ(backend->desktopDescription(), "");
}

TEST_F(PortalFixture, ACombinationTheX11GrabRefusesTooIsReported) {
    fallback.takenElsewhere.insert({keyT, altSuper});
    startPortal({"--bind-response", "2"});
    ASSERT_TRUE(backend->registerCombination(keyT, altSuper));
    // Waits for the log, not for the fallback: a refused grab never fills `held`.
    ASSERT_TRUE(spinUntil([this] { return !log.lines.empty(); }));
    EXPECT_NE(log.lines[0].find("ook de X11-toetsgreep wordt geweigerd"), std::string::npos)
        << log.lines[0];
    EXPECT_EQ(fallback.held, std::nullopt);
}

}  // namespace
}  // namespace Corvanta
