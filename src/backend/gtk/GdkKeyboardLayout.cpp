#include "backend/gtk/GdkKeyboardLayout.hpp"

#include <X11/XKBlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <vector>

#include "backend/gtk/CallbackBarrier.hpp"
#include "backend/gtk/PrivateXConnection.hpp"
#include "backend/gtk/XKeycode.hpp"
#include "common/WeakCallback.hpp"

namespace Corvanta {

// Two kinds of change alter what a key types: a new keymap (another layout set, GDK's
// "keys-changed" once it has read the new map) and a switch to another group of the keymap
// (another of the user's layouts, which GDK does not report; an XKB state event on a connection
// of our own). A burst of either is told to the observers once, on the main loop.
struct GdkKeyboardLayout::Watch : std::enable_shared_from_this<GdkKeyboardLayout::Watch> {
    explicit Watch(Scheduler& scheduler) : scheduler(scheduler) {}

    ~Watch() {
        if (told) {
            told->cancel();
        }
        if (keymap != nullptr && keysChangedId != 0) {
            g_signal_handler_disconnect(keymap, keysChangedId);
        }
    }

    void start() {
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr) {
            return;
        }
        keymap = gdk_keymap_get_for_display(display);
        keysChangedId = g_signal_connect_data(
            keymap, "keys-changed", G_CALLBACK(+[](GdkKeymap*, gpointer data) {
                if (auto alive = WeakBox<Watch>::lock(data)) {
                    alive->changed();
                }
            }),
            WeakBox<Watch>::hold(weak_from_this()),
            [](gpointer data, GClosure*) { WeakBox<Watch>::release(data); }, GConnectFlags{});
        watchGroups();
    }

    void watchGroups() {
        x = PrivateXConnection::open();
        if (x == nullptr) {
            return;
        }
        int opcode = 0;
        int errorBase = 0;
        int major = XkbMajorVersion;
        int minor = XkbMinorVersion;
        if (!XkbQueryExtension(x->display(), &opcode, &xkbEventBase, &errorBase, &major, &minor)) {
            x.reset();
            return;
        }
        XkbSelectEventDetails(x->display(), XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask,
                              XkbGroupStateMask);
        XFlush(x->display());
        x->watch([this](XEvent& event) {
            if (event.type == xkbEventBase &&
                reinterpret_cast<XkbAnyEvent&>(event).xkb_type == XkbStateNotify) {
                changed();
            }
        });
    }

    void changed() {
        if (told) {
            return;
        }
        told = scheduler.after(0, whileAlive(weak_from_this(), [](Watch& self) {
                                   guardCallback("toetsenbordindeling", [&self] {
                                       self.told = nullptr;
                                       // A copy: an observer may add another.
                                       const auto observers = self.observers;
                                       for (const auto& observer : observers) {
                                           observer();
                                       }
                                   });
                               }));
    }

    std::vector<std::function<void()>> observers;
    GdkKeymap* keymap = nullptr;
    gulong keysChangedId = 0;
    std::unique_ptr<PrivateXConnection> x;
    int xkbEventBase = 0;
    Scheduler& scheduler;
    // The telling of a burst of changes that is still to come.
    TaskHandle told;
    bool started = false;
};

namespace {

int currentGroup(GdkDisplay* display) {
    if (!GDK_IS_X11_DISPLAY(display)) {
        return 0;
    }
    XkbStateRec state{};
    if (XkbGetState(GDK_DISPLAY_XDISPLAY(display), XkbUseCoreKbd, &state) != Success) {
        return 0;
    }
    return state.group;
}

}  // namespace

GdkKeyboardLayout::GdkKeyboardLayout(Scheduler& scheduler)
    : watch(std::make_shared<Watch>(scheduler)) {}

GdkKeyboardLayout::~GdkKeyboardLayout() = default;

void GdkKeyboardLayout::observeChanges(std::function<void()> changed) {
    watch->observers.push_back(std::move(changed));
    if (!watch->started) {
        watch->started = true;
        watch->start();
    }
}

std::string GdkKeyboardLayout::unmodifiedText(std::uint32_t evdevCode) const {
    GdkDisplay* display = gdk_display_get_default();
    if (evdevCode == 0 || evdevCode + xKeycodeOffset > 255 || display == nullptr) {
        return {};
    }
    guint keyval = 0;
    if (!gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(display),
                                             evdevCode + xKeycodeOffset,
                                             static_cast<GdkModifierType>(0), currentGroup(display),
                                             &keyval, nullptr, nullptr, nullptr)) {
        return {};
    }
    // Keys that type no printable text (function keys, arrows, Return) have no name of their own.
    const gunichar character = gdk_keyval_to_unicode(keyval);
    if (character == 0 || !g_unichar_isprint(character)) {
        return {};
    }
    char utf8[8] = {};
    g_unichar_to_utf8(character, utf8);
    return utf8;
}

}  // namespace Corvanta
