#include "backend/gtk/GtkApplicationServices.hpp"

#include <gtk/gtk.h>

#include <cstring>

#include "backend/gtk/CallbackBarrier.hpp"
#include "backend/gtk/XKeycode.hpp"

namespace Corvanta {

namespace {

GtkWidget* focusedWidget() {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWidget* focus = nullptr;
    for (GList* item = toplevels; item != nullptr; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (gtk_window_has_toplevel_focus(window) || gtk_window_is_active(window)) {
            focus = gtk_window_get_focus(window);
            break;
        }
    }
    g_list_free(toplevels);
    return focus;
}

bool hasSignal(GtkWidget* widget, const char* name) {
    return g_signal_lookup(name, G_OBJECT_TYPE(widget)) != 0;
}

// Entries, text views and labels all offer the clipboard as action signals.
bool performOnStandardWidget(GtkWidget* focus, EditingAction action) {
    const char* signal = nullptr;
    switch (action) {
        case EditingAction::cut:
            signal = "cut-clipboard";
            break;
        case EditingAction::copy:
            signal = "copy-clipboard";
            break;
        case EditingAction::paste:
            signal = "paste-clipboard";
            break;
        case EditingAction::selectAll:
            if (GTK_IS_EDITABLE(focus)) {
                gtk_editable_select_region(GTK_EDITABLE(focus), 0, -1);
                return true;
            }
            if (hasSignal(focus, "select-all")) {
                g_signal_emit_by_name(focus, "select-all", TRUE);
                return true;
            }
            return false;
        case EditingAction::undo:
        case EditingAction::redo:
            // GTK 3's own text widgets keep no undo history.
            return false;
    }
    if (signal == nullptr || !hasSignal(focus, signal)) {
        return false;
    }
    g_signal_emit_by_name(focus, signal);
    return true;
}

gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    return guardCallback("toets in het menu", FALSE, [&]() -> gboolean {
        return static_cast<GtkApplicationServices*>(data)->handleKeyPress(event) ? TRUE : FALSE;
    });
}

gboolean onWindowEvent(GtkWidget*, GdkEvent* event, gpointer data) {
    if (event->type != GDK_KEY_PRESS) {
        return FALSE;
    }
    return guardCallback("toets onderschept", FALSE, [&]() -> gboolean {
        return static_cast<GtkApplicationServices*>(data)->interceptKeyPress(&event->key) ? TRUE
                                                                                          : FALSE;
    });
}

}  // namespace

bool GtkEditingTarget::perform(EditingAction action) {
    GtkWidget* focus = focusedWidget();
    if (focus == nullptr) {
        return false;
    }
    for (const Handler& handler : handlers) {
        if (auto handled = handler(focus, action)) {
            return *handled;
        }
    }
    return performOnStandardWidget(focus, action);
}

void GtkEditingTarget::addHandler(Handler handler) {
    handlers.push_back(std::move(handler));
}

KeyEvent keyEventFromGdk(const GdkEventKey* event) {
    KeyEvent press;
    const guint state = event->state;
    const std::pair<guint, std::uint32_t> mapping[] = {
        {GDK_SHIFT_MASK, modifierShift},  {GDK_CONTROL_MASK, modifierControl},
        {GDK_MOD1_MASK, modifierAlt},     {GDK_MOD4_MASK, modifierSuper},
        {GDK_SUPER_MASK, modifierSuper},  {GDK_HYPER_MASK, modifierHyper},
        {GDK_META_MASK, modifierMeta},    {GDK_LOCK_MASK, modifierCapsLock},
        {GDK_MOD2_MASK, modifierNumLock},
    };
    for (const auto& [gdkMask, ours] : mapping) {
        if ((state & gdkMask) != 0) {
            press.modifiers |= ours;
        }
    }
    // The key's own text at level 0 of the current group: "z" for Z whatever Shift or Caps Lock do.
    guint keyval = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
    if (!gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode,
                                             static_cast<GdkModifierType>(0), event->group, &keyval,
                                             nullptr, nullptr, nullptr)) {
        keyval = event->keyval;
    }
    const gunichar character = gdk_keyval_to_unicode(keyval);
    if (character != 0 && g_unichar_isprint(character)) {
        char utf8[8] = {};
        g_unichar_to_utf8(character, utf8);
        press.charactersIgnoringModifiers = utf8;
    }
    if (event->hardware_keycode >= xKeycodeOffset) {
        press.evdevCode = event->hardware_keycode - xKeycodeOffset;
    }
    return press;
}

GtkApplicationServices::GtkApplicationServices(EditingTarget& editing, Scheduler& scheduler)
    : editing(editing), scheduler(scheduler) {}

ActivityToken GtkApplicationServices::beginActivity(const std::string& reason) {
    // Nothing on the desktop suspends a running process that keeps no window in front; what must
    // stay live in the background is the page, whose timers the web view is told not to throttle.
    return std::make_shared<const std::string>(reason);
}

void GtkApplicationServices::setMainMenu(const Menu& menu) {
    mainMenu = menu;
}

void GtkApplicationServices::terminate() {
    // From the loop, so the menu or D-Bus call that asked for it finishes first.
    scheduler.after(0, [] { gtk_main_quit(); });
}

void GtkApplicationServices::setKeyInterceptor(std::function<bool(const KeyEvent&)> interceptor) {
    keyInterceptor = std::move(interceptor);
}

void GtkApplicationServices::attachWindow(GtkWindow* window) {
    // A window hears of every event on its generic signal before the signal of its kind, so this
    // comes before the window's own key handlers and its focused widget, whichever of them was
    // connected first.
    g_signal_connect(window, "event", G_CALLBACK(onWindowEvent), this);
    g_signal_connect(window, "key-press-event", G_CALLBACK(onKeyPress), this);
}

bool GtkApplicationServices::interceptKeyPress(const GdkEventKey* event) {
    // A copy: the interceptor may remove or replace itself while it runs.
    const auto interceptor = keyInterceptor;
    return interceptor && interceptor(keyEventFromGdk(event));
}

bool GtkApplicationServices::handleKeyPress(const GdkEventKey* event) {
    const MenuEntry* entry = mainMenu.entryFor(keyEventFromGdk(event));
    if (entry == nullptr) {
        return false;
    }
    if (entry->editingAction) {
        return editing.perform(*entry->editingAction);
    }
    if (entry->action) {
        entry->action();
        return true;
    }
    return false;
}

}  // namespace Corvanta
