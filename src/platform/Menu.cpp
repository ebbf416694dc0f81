/*
 * Matches key presses against menu entries; both sides are lowercased, so Shift counts only
 * through its modifier bit.
 */
#include "platform/Menu.hpp"

namespace Corvanta {

MenuEntry MenuEntry::separator() {
    MenuEntry entry;
    entry.isSeparator = true;
    return entry;
}

bool MenuEntry::matches(const KeyEvent& press) const {
    if (isSeparator || keyEquivalent.empty() || !isPrimaryChord(press.modifiers)) {
        return false;
    }
    const std::string key = lowercasedKey(press);
    return !key.empty() && lowercasedKey({keyEquivalent}) == key &&
           (extraModifiers & modifierShift) == (press.modifiers & modifierShift);
}

// The pointer refers into `entries`, so changing that vector can invalidate it; null means no
// match.
const MenuEntry* Menu::entryFor(const KeyEvent& press) const {
    for (const MenuEntry& entry : entries) {
        if (entry.matches(press)) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace Corvanta
