#include "platform/gtk/SniStatusItem.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <vector>

#include "platform/gtk/CairoCanvas.hpp"
#include "platform/gtk/CallbackBarrier.hpp"
#include "platform/gtk/DbusMenuExporter.hpp"
#include "platform/gtk/Holders.hpp"

namespace Corvanta {

namespace {

constexpr const char* itemPath = "/StatusNotifierItem";
constexpr const char* itemInterface = "org.kde.StatusNotifierItem";
constexpr const char* menuPath = "/MenuBar";
constexpr const char* menuInterface = "com.canonical.dbusmenu";
constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* watcherPath = "/StatusNotifierWatcher";

// What panels that show the label reserve room for, so the item does not change width as prices
// move: the widest ticker the title takes.
constexpr const char* labelGuide = " \u20BF 000.000  \u039E 00.000,0";

// The glyph at the sizes panels draw icons at, and twice those for dense screens; a panel picks
// the nearest and scales as little as it can.
constexpr int iconSizes[] = {16, 22, 24, 32, 44, 48, 64, 96};

// The menu object comes up on its own; until it answers, it is asked again this often, and after
// this many tries the item registers all the same rather than never showing.
constexpr guint menuProbeIntervalMs = 50;
constexpr int menuProbeTries = 200;

constexpr const char* introspection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <property name="XAyatanaLabelGuide" type="s" access="read"/>
    <property name="XAyatanaOrderingIndex" type="u" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <signal name="XAyatanaNewLabel"><arg name="label" type="s"/><arg name="guide" type="s"/></signal>
  </interface>
</node>)xml";

// The menu requests that come from a user working the panel's menu.
bool isMenuInteraction(const char* member) {
    for (const char* name : {"AboutToShow", "AboutToShowGroup", "Event", "EventGroup"}) {
        if (std::strcmp(member, name) == 0) {
            return true;
        }
    }
    return false;
}

GVariant* pixmapList(const std::vector<NetworkPixmap>& pixmaps) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
    for (const NetworkPixmap& pixmap : pixmaps) {
        g_variant_builder_add(&list, "(ii@ay)", pixmap.width, pixmap.height,
                              g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.argb.data(),
                                                        pixmap.argb.size(), 1));
    }
    return g_variant_builder_end(&list);
}

}  // namespace

struct SniStatusItem::State : std::enable_shared_from_this<State> {
    explicit State(SystemLog& log) : log(log) {}
    ~State();

    void connect();
    void adopt(GObjectRef<GDBusConnection> connection);
    void probeMenu();
    void registerIfReady();
    void watcherAppeared(const std::string& owner);
    void watcherVanished();
    void handle(const gchar* method, GDBusMethodInvocation* invocation);
    GVariant* property(const gchar* name) const;
    void emit(const char* signal, GVariant* parameters) const;
    void observeInteraction() const;
    void later(std::function<void()> work) const;

    SystemLog& log;
    std::string busName =
        "org.kde.StatusNotifierItem-" + std::to_string(static_cast<long>(getpid())) + "-1";
    std::string title;
    std::string toolTip;
    std::function<void()> clicked;
    std::function<void()> observer;
    std::optional<DbusMenuExporter> menu;
    std::optional<Menu> pendingMenu;
    GVariantRef iconPixmap;

    GObjectRef<GDBusConnection> bus;
    guint objectId = 0;
    guint ownerId = 0;
    guint watchId = 0;
    guint filterId = 0;
    bool nameOwned = false;
    bool menuAnswered = false;
    int menuProbesLeft = menuProbeTries;
    // The watcher's current owner, and the owner the item last registered with; a new owner
    // gets a new registration.
    std::string watcherOwner;
    std::string registeredWith;
    // Set while no watcher is known to be there and the log has said so, so an absence is
    // reported once rather than at every look.
    bool absenceLogged = false;
};

namespace {

using WeakState = std::weak_ptr<SniStatusItem::State>;

void deleteWeakState(gpointer data) {
    delete static_cast<WeakState*>(data);
}

template <typename Work>
void withState(gpointer data, const char* callback, Work&& work) {
    guardCallback(callback, [&] {
        if (auto alive = static_cast<WeakState*>(data)->lock()) {
            work(*alive);
        }
    });
}

}  // namespace

SniStatusItem::State::~State() {
    if (bus == nullptr) {
        return;
    }
    if (filterId != 0) {
        g_dbus_connection_remove_filter(bus.get(), filterId);
    }
    if (watchId != 0) {
        g_bus_unwatch_name(watchId);
    }
    if (ownerId != 0) {
        g_bus_unown_name(ownerId);
    }
    if (objectId != 0) {
        g_dbus_connection_unregister_object(bus.get(), objectId);
    }
}

void SniStatusItem::State::later(std::function<void()> work) const {
    if (!work) {
        return;
    }
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            guardCallback("statusicoon", *static_cast<std::function<void()>*>(data));
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void SniStatusItem::State::observeInteraction() const {
    if (observer) {
        observer();
    }
}

void SniStatusItem::State::connect() {
    // The process's shared connection: the menu library publishes on it, and the item and its
    // menu must be one bus name for the panel.
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<WeakState> weak(static_cast<WeakState*>(data));
            GError* error = nullptr;
            GObjectRef<GDBusConnection> connection{g_bus_get_finish(result, &error)};
            const GErrorHolder failure{error};
            withState(weak.get(), "verbinding voor het statusicoon", [&](State& state) {
                if (connection == nullptr) {
                    state.log.log("Lumaro: geen sessiebus voor het statusicoon: " +
                                  std::string(failure ? failure->message : "onbekende fout"));
                    return;
                }
                state.adopt(std::move(connection));
            });
        },
        new WeakState(weak_from_this()));
}

void SniStatusItem::State::adopt(GObjectRef<GDBusConnection> connection) {
    bus = std::move(connection);

    static const GDBusInterfaceVTable vtable{
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
           GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
            bool handled = false;
            withState(data, "verzoek aan het statusicoon", [&](State& state) {
                handled = true;
                state.handle(method, invocation);
            });
            if (!handled) {
                g_dbus_method_invocation_return_dbus_error(
                    invocation, "org.freedesktop.DBus.Error.Failed", "item is gone");
            }
        },
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
           GError** error, gpointer data) -> GVariant* {
            GVariant* value = nullptr;
            withState(data, "eigenschap van het statusicoon",
                      [&](State& state) { value = state.property(name); });
            if (value == nullptr) {
                g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s",
                            name);
            }
            return value;
        },
        nullptr,
        {}};
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, &error);
    objectId =
        g_dbus_connection_register_object(bus.get(), itemPath, node->interfaces[0], &vtable,
                                          new WeakState(weak_from_this()), deleteWeakState, &error);
    g_dbus_node_info_unref(node);
    if (objectId == 0) {
        log.log("Lumaro: statusicoon niet op de sessiebus te zetten: " +
                std::string(error->message));
        g_error_free(error);
        return;
    }

    // The menu's requests go to the menu library, which keeps them to itself; they are seen
    // here, on the bus's own thread, and passed to the main loop ahead of the request itself.
    filterId = g_dbus_connection_add_filter(
        bus.get(),
        [](GDBusConnection*, GDBusMessage* message, gboolean incoming,
           gpointer data) -> GDBusMessage* {
            if (incoming &&
                g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
                g_strcmp0(g_dbus_message_get_path(message), menuPath) == 0 &&
                g_strcmp0(g_dbus_message_get_interface(message), menuInterface) == 0 &&
                isMenuInteraction(g_dbus_message_get_member(message))) {
                g_idle_add_full(
                    G_PRIORITY_HIGH,
                    [](gpointer weak) -> gboolean {
                        withState(weak, "menu van het statusicoon",
                                  [](State& state) { state.observeInteraction(); });
                        return G_SOURCE_REMOVE;
                    },
                    new WeakState(*static_cast<WeakState*>(data)), deleteWeakState);
            }
            return message;
        },
        new WeakState(weak_from_this()), deleteWeakState);

    ownerId = g_bus_own_name_on_connection_with_closures(
        bus.get(), busName.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
        g_cclosure_new(G_CALLBACK(+[](GDBusConnection*, const gchar*, gpointer data) {
                           withState(data, "naam van het statusicoon", [](State& state) {
                               state.nameOwned = true;
                               state.registerIfReady();
                           });
                       }),
                       new WeakState(weak_from_this()),
                       [](gpointer data, GClosure*) { deleteWeakState(data); }),
        g_cclosure_new(G_CALLBACK(+[](GDBusConnection*, const gchar* name, gpointer data) {
                           withState(data, "naam van het statusicoon", [name](State& state) {
                               if (state.nameOwned) {
                                   state.log.log(std::string("Lumaro: busnaam ") + name +
                                                 " van het statusicoon kwijt");
                               }
                               state.nameOwned = false;
                               state.registeredWith.clear();
                           });
                       }),
                       new WeakState(weak_from_this()),
                       [](gpointer data, GClosure*) { deleteWeakState(data); }));

    watchId = g_bus_watch_name_on_connection(
        bus.get(), watcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
            withState(data, "paneel voor het statusicoon",
                      [owner](State& state) { state.watcherAppeared(owner); });
        },
        [](GDBusConnection*, const gchar*, gpointer data) {
            withState(data, "paneel voor het statusicoon",
                      [](State& state) { state.watcherVanished(); });
        },
        new WeakState(weak_from_this()), deleteWeakState);

    probeMenu();
}

void SniStatusItem::State::probeMenu() {
    // A panel asks for the layout first thing after the registration; the same question, asked
    // of ourselves over the bus, tells when the menu library has published the object.
    static constexpr auto onReply = [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<WeakState> weak(static_cast<WeakState*>(data));
        GError* error = nullptr;
        const GVariantRef reply{
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error)};
        g_clear_error(&error);
        withState(weak.get(), "menu van het statusicoon", [&](State& state) {
            if (reply != nullptr || --state.menuProbesLeft <= 0) {
                if (reply == nullptr) {
                    state.log.log("Lumaro: het menu van het statusicoon antwoordt niet");
                }
                state.menuAnswered = true;
                state.registerIfReady();
                return;
            }
            g_timeout_add_full(
                G_PRIORITY_DEFAULT, menuProbeIntervalMs,
                [](gpointer again) -> gboolean {
                    withState(again, "menu van het statusicoon",
                              [](State& alive) { alive.probeMenu(); });
                    return G_SOURCE_REMOVE;
                },
                new WeakState(state.weak_from_this()), deleteWeakState);
        });
    };
    g_dbus_connection_call(
        bus.get(), g_dbus_connection_get_unique_name(bus.get()), menuPath, menuInterface,
        "GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, onReply, new WeakState(weak_from_this()));
}

void SniStatusItem::State::watcherAppeared(const std::string& owner) {
    watcherOwner = owner;
    absenceLogged = false;
    registerIfReady();
}

void SniStatusItem::State::watcherVanished() {
    watcherOwner.clear();
    registeredWith.clear();
    if (!absenceLogged) {
        absenceLogged = true;
        log.log(
            "Lumaro: geen paneel voor het statusicoon gevonden; het icoon verschijnt zodra er "
            "een is");
    }
}

void SniStatusItem::State::registerIfReady() {
    if (bus == nullptr || !nameOwned || !menuAnswered || watcherOwner.empty() ||
        registeredWith == watcherOwner) {
        return;
    }
    registeredWith = watcherOwner;
    static constexpr auto onReply = [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<WeakState> weak(static_cast<WeakState*>(data));
        GError* error = nullptr;
        const GVariantRef reply{
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error)};
        const GErrorHolder failure{error};
        withState(weak.get(), "aanmelding van het statusicoon", [&](State& state) {
            if (failure) {
                state.log.log("Lumaro: het paneel weigerde het statusicoon: " +
                              std::string(failure->message));
            }
        });
    };
    // Addressed to the owner just seen, so a registration never lands with a later watcher
    // that will get its own.
    g_dbus_connection_call(bus.get(), watcherOwner.c_str(), watcherPath, watcherName,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", busName.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, onReply,
                           new WeakState(weak_from_this()));
}

void SniStatusItem::State::handle(const gchar* method, GDBusMethodInvocation* invocation) {
    // Every request is answered first: a panel waits for the reply, and what the request does
    // may take a while or fail without that being the panel's concern.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    const std::string name = method;
    if (name == "Activate" || name == "SecondaryActivate") {
        observeInteraction();
        later(clicked);
    } else if (name == "ContextMenu") {
        observeInteraction();
        if (menu) {
            menu->popUp();
        }
    }
}

GVariant* SniStatusItem::State::property(const gchar* name) const {
    const std::string property = name;
    if (property == "Category") {
        return g_variant_new_string("ApplicationStatus");
    }
    if (property == "Id") {
        return g_variant_new_string("lumaro");
    }
    if (property == "Title") {
        return g_variant_new_string("Lumaro");
    }
    if (property == "Status") {
        return g_variant_new_string("Active");
    }
    if (property == "WindowId") {
        return g_variant_new_int32(0);
    }
    if (property == "IconName" || property == "OverlayIconName" ||
        property == "AttentionIconName") {
        return g_variant_new_string("");
    }
    if (property == "IconPixmap") {
        return g_variant_ref(iconPixmap.get());
    }
    if (property == "OverlayIconPixmap" || property == "AttentionIconPixmap") {
        return pixmapList({});
    }
    if (property == "ToolTip") {
        // Most panels show no label, so the ticker is the tool tip's title as well.
        return g_variant_new("(s@a(iiay)ss)", "", pixmapList({}), title.c_str(), toolTip.c_str());
    }
    if (property == "ItemIsMenu") {
        return g_variant_new_boolean(FALSE);
    }
    if (property == "Menu") {
        return g_variant_new_object_path(menuPath);
    }
    if (property == "XAyatanaLabel") {
        return g_variant_new_string(title.c_str());
    }
    if (property == "XAyatanaLabelGuide") {
        return g_variant_new_string(labelGuide);
    }
    if (property == "XAyatanaOrderingIndex") {
        return g_variant_new_uint32(0);
    }
    return nullptr;
}

void SniStatusItem::State::emit(const char* signal, GVariant* parameters) const {
    if (bus == nullptr || objectId == 0) {
        if (parameters != nullptr) {
            g_variant_unref(g_variant_ref_sink(parameters));
        }
        return;
    }
    g_dbus_connection_emit_signal(bus.get(), nullptr, itemPath, itemInterface, signal, parameters,
                                  nullptr);
}

SniStatusItem::SniStatusItem(SystemLog& log) : state(std::make_shared<State>(log)) {}

SniStatusItem::~SniStatusItem() = default;

void SniStatusItem::create(const std::string& title, const std::string& toolTip,
                           std::function<void()> clicked) {
    if (state->menu) {
        return;
    }
    state->title = title;
    state->toolTip = toolTip;
    state->clicked = std::move(clicked);
    std::vector<NetworkPixmap> pixmaps;
    for (const int size : iconSizes) {
        pixmaps.push_back(networkPixmap(renderGlyph(size).get()));
    }
    state->iconPixmap.reset(g_variant_ref_sink(pixmapList(pixmaps)));
    state->menu.emplace(menuPath);
    if (state->pendingMenu) {
        state->menu->setMenu(*state->pendingMenu);
        state->pendingMenu.reset();
    }
    state->connect();
}

void SniStatusItem::setTitle(const std::string& title) {
    if (title == state->title) {
        return;
    }
    state->title = title;
    state->emit("XAyatanaNewLabel", g_variant_new("(ss)", title.c_str(), labelGuide));
    state->emit("NewToolTip", nullptr);
}

void SniStatusItem::setMenu(const Menu& menu) {
    if (state->menu) {
        state->menu->setMenu(menu);
    } else {
        state->pendingMenu = menu;
    }
}

void SniStatusItem::setInteractionObserver(std::function<void()> observer) {
    state->observer = std::move(observer);
}

}  // namespace Corvanta
