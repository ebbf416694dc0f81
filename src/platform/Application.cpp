/*
 * Looks up the editing action a key press triggers in the main menu, taking the first entry that
 * fits.
 */
#include "platform/Application.hpp"

namespace Corvanta {

std::optional<EditingAction> MainMenu::actionFor(const KeyEvent& press) const {
    if (!isPrimaryChord(press.modifiers)) {
        return std::nullopt;
    }
    const std::uint32_t shift = press.modifiers & modifierShift;
    const std::string key = lowercasedKey(press);
    for (const MenuEntry& entry : entries) {
        if (entry.isSeparator || !entry.action) {
            continue;
        }
        // Shift must agree both ways: Control-Shift-Z passes over a plain "z" entry.
        if (lowercasedKey({entry.keyEquivalent}) == key &&
            (entry.extraModifiers & modifierShift) == shift) {
            return entry.action;
        }
    }
    return std::nullopt;
}

}  // namespace Corvanta
