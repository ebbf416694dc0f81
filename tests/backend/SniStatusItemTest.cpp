#include "platform/gtk/SniStatusItem.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "PrivateSessionBus.hpp"
#include "fakes/Recorders.hpp"
#include "platform/gtk/DbusMenuExporter.hpp"

namespace Corvanta {
namespace {

using namespace Fakes;

// The panel's side: a connection of its own that calls the item as a panel does.
class PanelConnection {
  public:
    explicit PanelConnection(const std::string& address) {
        connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }
    ~PanelConnection() {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }

    bool hasOwner(const std::string& name) {
        GVariant* reply =
            callSync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                     "NameHasOwner", g_variant_new("(s)", name.c_str()));
        gboolean owned = FALSE;
        if (reply != nullptr) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        return owned;
    }

    // Calls without waiting, as the item answers only while the test runs the main loop; true
    // once an answer that is not an error has come.
    void call(const std::string& name, const char* path, const char* interface, const char* method,
              GVariant* parameters, bool& answered) {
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

  private:
    GVariant* callSync(const char* name, const char* path, const char* interface,
                       const char* method, GVariant* parameters) {
        return g_dbus_connection_call_sync(connection, name, path, interface, method, parameters,
                                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    }

    GDBusConnection* connection;
};

MenuEntry entry(const char* title, std::function<void()> action) {
    MenuEntry made;
    made.title = title;
    made.action = std::move(action);
    return made;
}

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
        item.create(" \u2026", "tip", [&] { ++clicks; });
        Menu menu;
        menu.entries = {entry("First", [&] { ++chosen; }), entry("Second", [] {})};
        item.setMenu(menu);

        const std::string name =
            "org.kde.StatusNotifierItem-" + std::to_string(static_cast<long>(getpid())) + "-1";
        ASSERT_TRUE(spinUntil([&] { return panel.hasOwner(name); }));

        struct Row {
            const char* what;
            const char* path;
            const char* interface;
            const char* method;
            std::function<GVariant*()> parameters;
            int interactions;
            int clicks;
            int chosen;
        };
        constexpr const char* itemPath = "/StatusNotifierItem";
        constexpr const char* itemInterface = "org.kde.StatusNotifierItem";
        constexpr const char* menuPath = "/MenuBar";
        constexpr const char* menuInterface = "com.canonical.dbusmenu";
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

TEST(DbusMenuKeys, KeyEquivalentsBecomeTheKeysNames) {
    const std::pair<const char*, const char*> rows[] = {
        {"r", "r"},     {"R", "r"},         {",", "comma"},       {"q", "q"}, {".", "period"},
        {"/", "slash"}, {";", "semicolon"}, {"[", "bracketleft"}, {"1", "1"}, {"", ""},
    };
    for (const auto& [key, name] : rows) {
        EXPECT_EQ(keyNameFor(key), name) << key;
    }
}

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
