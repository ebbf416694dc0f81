#include "backend/gtk/X11HotKeyBackend.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <optional>

#include "backend/HeldKey.hpp"
#include "backend/gtk/CallbackBarrier.hpp"
#include "backend/gtk/XKeycode.hpp"
#include "platform/Editing.hpp"

namespace Corvanta {

namespace {

// The lock states a grab must cover: none, Caps Lock, Num Lock, both.
constexpr unsigned int lockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// The modifiers a press is compared on. The locks are left out, and so are the pointer buttons
// and the keyboard group, which say nothing about the combination.
constexpr unsigned int comparedModifiers =
    ShiftMask | ControlMask | Mod1Mask | Mod3Mask | Mod4Mask | Mod5Mask;

// Control, Alt, Shift and Super as X names them.
unsigned int xModifiers(std::uint32_t flags) {
    const std::pair<std::uint32_t, unsigned int> mapping[] = {
        {modifierControl, ControlMask},
        {modifierAlt, Mod1Mask},
        {modifierShift, ShiftMask},
        {modifierSuper, Mod4Mask},
    };
    unsigned int mask = 0;
    for (const auto& [bit, modifier] : mapping) {
        if ((flags & bit) != 0) {
            mask |= modifier;
        }
    }
    return mask;
}

GdkDisplay* x11Display() {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && GDK_IS_X11_DISPLAY(display) ? display : nullptr;
}

}  // namespace

struct X11HotKeyBackend::State {
    struct Grab {
        unsigned int keycode;
        unsigned int modifiers;
    };

    GdkDisplay* display = x11Display();
    std::optional<Grab> grab;
    std::function<void()> pressed;
    bool filterInstalled = false;
    HeldKey held;

    Display* xdisplay() const { return GDK_DISPLAY_XDISPLAY(display); }
    Window root() const { return DefaultRootWindow(xdisplay()); }

    void ungrab(const Grab& grab) {
        gdk_x11_display_error_trap_push(display);
        for (const unsigned int lock : lockVariants) {
            XUngrabKey(xdisplay(), static_cast<int>(grab.keycode), grab.modifiers | lock, root());
        }
        // Waiting for the server makes the key free for other programs by the time we return,
        // rather than when GDK next flushes its connection.
        XSync(xdisplay(), False);
        gdk_x11_display_error_trap_pop_ignored(display);
    }

    GdkFilterReturn handle(const XEvent& event) {
        if ((event.type != KeyPress && event.type != KeyRelease) || !grab ||
            event.xkey.window != root() || event.xkey.keycode != grab->keycode) {
            return GDK_FILTER_CONTINUE;
        }
        if (event.type == KeyRelease) {
            held.release(event.xkey.time);
            return GDK_FILTER_REMOVE;
        }
        if ((event.xkey.state & comparedModifiers) != grab->modifiers) {
            return GDK_FILTER_CONTINUE;
        }
        if (held.press(event.xkey.time) && pressed) {
            pressed();
        }
        return GDK_FILTER_REMOVE;
    }

    static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
        return guardCallback("sneltoets", GDK_FILTER_CONTINUE, [&] {
            return static_cast<State*>(data)->handle(*static_cast<XEvent*>(xevent));
        });
    }
};

X11HotKeyBackend::X11HotKeyBackend() : state(std::make_unique<State>()) {}

X11HotKeyBackend::~X11HotKeyBackend() {
    if (state->filterInstalled) {
        gdk_window_remove_filter(nullptr, &State::filter, state.get());
    }
    unregisterCombination();
}

bool X11HotKeyBackend::installHandler(std::function<void()> pressed) {
    if (state->display == nullptr) {
        return false;
    }
    state->pressed = std::move(pressed);
    if (!state->filterInstalled) {
        // A held key should bring one release at its end, not one per repeat; GDK asks for this
        // too, and a server without it is handled by the repeat's equal timestamps.
        XkbSetDetectableAutoRepeat(state->xdisplay(), True, nullptr);
        // Grabbed presses are reported on the grab window, the root, which GDK knows; a filter
        // for all windows also sees them before GDK turns them into events of its own.
        gdk_window_add_filter(nullptr, &State::filter, state.get());
        state->filterInstalled = true;
    }
    return true;
}

bool X11HotKeyBackend::registerCombination(std::uint32_t evdevCode, std::uint32_t modifiers) {
    unregisterCombination();
    if (state->display == nullptr || evdevCode == 0 || evdevCode + xKeycodeOffset > 255) {
        return false;
    }
    const State::Grab grab{evdevCode + xKeycodeOffset, xModifiers(modifiers)};
    Display* display = state->xdisplay();
    // A refusal arrives as an error after the request; popping the trap waits for it.
    gdk_x11_display_error_trap_push(state->display);
    for (const unsigned int lock : lockVariants) {
        XGrabKey(display, static_cast<int>(grab.keycode), grab.modifiers | lock, state->root(),
                 False, GrabModeAsync, GrabModeAsync);
    }
    const int error = gdk_x11_display_error_trap_pop(state->display);
    if (error != Success) {
        // Releasing all four lets go of the variants that were taken; the server releases only
        // this client's grabs, so the other program keeps its own.
        state->ungrab(grab);
        return false;
    }
    state->grab = grab;
    state->held.reset();
    return true;
}

void X11HotKeyBackend::unregisterCombination() {
    if (state->grab) {
        state->ungrab(*state->grab);
        state->grab.reset();
        state->held.reset();
    }
}

}  // namespace Corvanta
