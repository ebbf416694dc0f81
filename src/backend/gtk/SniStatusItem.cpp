#include "backend/gtk/SniStatusItem.hpp"

#include <vector>

#include "backend/gtk/CairoCanvas.hpp"
#include "backend/gtk/SniStatusItemState.hpp"

namespace Corvanta {

using namespace SniNames;

namespace {

// What panels that show the label reserve room for, so the item does not change width as prices
// move: the widest ticker the title takes.
constexpr const char* labelGuide = " \u20BF 000.000  \u039E 00.000,0";

// The glyph at the sizes panels draw icons at, and twice those for dense screens; a panel picks
// the nearest and scales as little as it can.
constexpr int iconSizes[] = {16, 22, 24, 32, 44, 48, 64, 96};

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

void SniStatusItem::State::reportWatcher(SniStatusItem::WatcherNews news) const {
    if (watcherObserver) {
        watcherObserver(news);
    }
}

void SniStatusItem::State::popUpMenu() {
    // Any program on the bus can ask, and each pop-up takes the pointer and the keyboard from
    // every other application while it is open. So a request while one is open goes into that
    // one, and pop-ups come no faster than a person asks for them.
    const gint64 now = g_get_monotonic_time();
    if (!menu || menu->poppedUp() ||
        (lastPopUp && static_cast<double>(now - *lastPopUp) < popUpInterval * G_USEC_PER_SEC)) {
        return;
    }
    lastPopUp = now;
    menu->popUp();
}

namespace {

// Every request is answered first: a panel waits for the reply, and what the request does may
// take a while or fail without that being the panel's concern.
template <typename Work>
gboolean answerRequest(GDBusMethodInvocation* invocation, gpointer data, Work&& work) {
    bool alive = false;
    withSniState(data, "verzoek aan het statusicoon", [&](SniStatusItem::State& state) {
        alive = true;
        g_dbus_method_invocation_return_value(invocation, nullptr);
        work(state);
    });
    if (!alive) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                   "item is gone");
    }
    return TRUE;
}

}  // namespace

void SniStatusItem::State::makeInterface(const Picture& icon) {
    item.reset(corvanta_status_notifier_item_skeleton_new());
    CorvantaStatusNotifierItem* const skeleton = item.get();
    corvanta_status_notifier_item_set_category(skeleton, "ApplicationStatus");
    corvanta_status_notifier_item_set_id(skeleton, "lumaro");
    corvanta_status_notifier_item_set_title(skeleton, "Lumaro");
    corvanta_status_notifier_item_set_status(skeleton, "Active");
    corvanta_status_notifier_item_set_window_id(skeleton, 0);
    corvanta_status_notifier_item_set_icon_name(skeleton, "");
    corvanta_status_notifier_item_set_overlay_icon_name(skeleton, "");
    corvanta_status_notifier_item_set_attention_icon_name(skeleton, "");
    std::vector<NetworkPixmap> pixmaps;
    for (const int size : iconSizes) {
        pixmaps.push_back(networkPixmap(renderPicture(icon, size).get()));
    }
    corvanta_status_notifier_item_set_icon_pixmap(skeleton, pixmapList(pixmaps));
    corvanta_status_notifier_item_set_overlay_icon_pixmap(skeleton, pixmapList({}));
    corvanta_status_notifier_item_set_attention_icon_pixmap(skeleton, pixmapList({}));
    corvanta_status_notifier_item_set_item_is_menu(skeleton, FALSE);
    corvanta_status_notifier_item_set_menu(skeleton, menuPath);
    corvanta_status_notifier_item_set_xayatana_label_guide(skeleton, labelGuide);
    corvanta_status_notifier_item_set_xayatana_ordering_index(skeleton, 0);
    showTitle();

    using Point =
        gboolean (*)(CorvantaStatusNotifierItem*, GDBusMethodInvocation*, gint, gint, gpointer);
    const auto click = [](CorvantaStatusNotifierItem*, GDBusMethodInvocation* invocation, gint,
                          gint, gpointer data) {
        return answerRequest(invocation, data, [](State& state) {
            state.observeInteraction();
            state.later(state.clicked);
        });
    };
    const auto contextMenu = [](CorvantaStatusNotifierItem*, GDBusMethodInvocation* invocation,
                                gint, gint, gpointer data) {
        return answerRequest(invocation, data, [](State& state) {
            state.observeInteraction();
            state.popUpMenu();
        });
    };
    // The wheel and the activation token change nothing here; they are answered all the same.
    const auto scroll = [](CorvantaStatusNotifierItem*, GDBusMethodInvocation* invocation, gint,
                           const gchar*, gpointer data) {
        return answerRequest(invocation, data, [](State&) {});
    };
    const auto token = [](CorvantaStatusNotifierItem*, GDBusMethodInvocation* invocation,
                          const gchar*,
                          gpointer data) { return answerRequest(invocation, data, [](State&) {}); };
    const std::pair<const char*, GCallback> handlers[] = {
        {"handle-activate", G_CALLBACK(static_cast<Point>(click))},
        {"handle-secondary-activate", G_CALLBACK(static_cast<Point>(click))},
        {"handle-context-menu", G_CALLBACK(static_cast<Point>(contextMenu))},
        {"handle-scroll", G_CALLBACK(+scroll)},
        {"handle-provide-xdg-activation-token", G_CALLBACK(+token)},
    };
    for (const auto& [signal, handler] : handlers) {
        g_signal_connect_data(
            skeleton, signal, handler, new WeakSniState(weak_from_this()),
            [](gpointer data, GClosure*) { deleteWeakSniState(data); }, GConnectFlags{});
    }
}

void SniStatusItem::State::showTitle() const {
    if (item == nullptr) {
        return;
    }
    // Most panels show no label, so the ticker is the tool tip's title as well.
    corvanta_status_notifier_item_set_tool_tip(
        item.get(),
        g_variant_new("(s@a(iiay)ss)", "", pixmapList({}), title.c_str(), toolTip.c_str()));
    corvanta_status_notifier_item_set_xayatana_label(item.get(), title.c_str());
}

SniStatusItem::SniStatusItem(SystemLog& log) : state(std::make_shared<State>(log)) {}

SniStatusItem::~SniStatusItem() = default;

void SniStatusItem::create(const std::string& title, const std::string& toolTip,
                           const Picture& icon, std::function<void()> clicked) {
    if (state->menu) {
        return;
    }
    state->title = title;
    state->toolTip = toolTip;
    state->clicked = std::move(clicked);
    state->makeInterface(icon);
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
    state->showTitle();
    if (state->item != nullptr) {
        corvanta_status_notifier_item_emit_xayatana_new_label(state->item.get(), title.c_str(),
                                                              labelGuide);
        corvanta_status_notifier_item_emit_new_tool_tip(state->item.get());
    }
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

void SniStatusItem::setWatcherObserver(std::function<void(WatcherNews)> observer) {
    state->watcherObserver = std::move(observer);
}

void SniStatusItem::activate() {
    state->observeInteraction();
    state->later(state->clicked);
}

void SniStatusItem::contextMenu() {
    state->observeInteraction();
    state->popUpMenu();
}

}  // namespace Corvanta
