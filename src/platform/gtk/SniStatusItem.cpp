#include "platform/gtk/SniStatusItem.hpp"

#include <vector>

#include "platform/gtk/CairoCanvas.hpp"
#include "platform/gtk/SniStatusItemState.hpp"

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
        popUpMenu();
    }
}

void SniStatusItem::State::popUpMenu() {
    // Any program on the bus can ask, and each pop-up takes the pointer and the keyboard from
    // every other application while it is open. So a request while one is open goes into that
    // one, and pop-ups come no faster than a person asks for them.
    const gint64 now = g_get_monotonic_time();
    if (!menu || menu->poppedUp() ||
        (lastPopUp && now - *lastPopUp < popUpInterval * G_USEC_PER_SEC)) {
        return;
    }
    lastPopUp = now;
    menu->popUp();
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
