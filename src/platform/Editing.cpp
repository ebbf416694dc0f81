/*
 * Normalises key presses so that menu lookups can compare them.
 */
#include "platform/Editing.hpp"

#include <unicode/unistr.h>

namespace Corvanta {

bool isPrimaryChord(std::uint32_t modifiers) {
    // Shift and Num Lock are left out, so neither spoils the chord.
    constexpr std::uint32_t mustBeUp =
        modifierAlt | modifierSuper | modifierHyper | modifierMeta | modifierCapsLock;
    return (modifiers & modifierControl) != 0 && (modifiers & mustBeUp) == 0;
}

std::string lowercasedKey(const KeyEvent& press) {
    std::string out;
    // ICU also lowers letters outside ASCII.
    icu::UnicodeString::fromUTF8(press.charactersIgnoringModifiers).toLower().toUTF8String(out);
    return out;
}

}  // namespace Corvanta
