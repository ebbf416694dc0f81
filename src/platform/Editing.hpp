#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Corvanta {

// The standard editing actions that travel to whatever has the keyboard focus.
enum class EditingAction { undo, redo, cut, copy, paste, selectAll };

// Modifier keys held during a key press. Control is the primary accelerator modifier here.
enum ModifierFlag : std::uint32_t {
    modifierShift = 1u << 0,
    modifierControl = 1u << 1,
    modifierAlt = 1u << 2,
    modifierSuper = 1u << 3,
    modifierHyper = 1u << 4,
    modifierMeta = 1u << 5,
    modifierCapsLock = 1u << 6,
    modifierNumLock = 1u << 7,
};

struct KeyEvent {
    // The text the key types without any modifier, e.g. "z" for the Z key on a US layout.
    std::string charactersIgnoringModifiers;
    std::uint32_t modifiers = 0;
    // The physical key, as a Linux evdev code; 0 when the desktop did not say.
    std::uint32_t evdevCode = 0;
};

// The primary accelerator chord: Control down, Shift either way, every other modifier up except
// Num Lock, which is ignored.
bool isPrimaryChord(std::uint32_t modifiers);

// The key's unmodified text in lower case, so that Shift-Z compares as "z".
std::string lowercasedKey(const KeyEvent& press);

// Sends an editing action to the focused widget of the active window.
class EditingTarget {
  public:
    virtual ~EditingTarget() = default;
    // True when some widget took the action.
    virtual bool perform(EditingAction action) = 0;
};

}  // namespace Corvanta
