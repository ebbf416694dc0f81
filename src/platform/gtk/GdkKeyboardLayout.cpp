/*
 * Finds the text a key types with no modifier held, by turning the key code into an X keycode and
 * asking GDK's keymap for its character in the active layout group. The result is empty when the
 * key has no evdev code, no display is open or nothing printable comes out.
 */
#include "platform/gtk/GdkKeyboardLayout.hpp"

#include <X11/XKBlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "hotkey/KeyCodes.hpp"

namespace Corvanta {

namespace {

// Falls back to the first group, 0, when the display is not X11 or the query fails.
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

std::string GdkKeyboardLayout::unmodifiedText(std::uint32_t keyCode) const {
    const auto evdev = evdevCode(keyCode);
    GdkDisplay* display = gdk_display_get_default();
    if (!evdev || display == nullptr) {
        return {};
    }
    guint keyval = 0;
    if (!gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(display),
                                             *evdev + xKeycodeOffset,
                                             static_cast<GdkModifierType>(0), currentGroup(display),
                                             &keyval, nullptr, nullptr, nullptr)) {
        return {};
    }
    // Keys that type no printable text (function keys, arrows, Return) have no name of their own.
    const gunichar character = gdk_keyval_to_unicode(keyval);
    if (character == 0 || !g_unichar_isprint(character)) {
        return {};
    }
    // g_unichar_to_utf8 writes at most six bytes and no terminator; the zeroed buffer supplies it.
    char utf8[8] = {};
    g_unichar_to_utf8(character, utf8);
    return utf8;
}

}  // namespace Corvanta
