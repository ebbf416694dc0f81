#include "platform/Application.hpp"

#include <unicode/unistr.h>

namespace Corvanta {

namespace {

std::string lowercased(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).toLower().toUTF8String(out);
    return out;
}

}  // namespace

std::optional<EditingAction> MainMenu::actionFor(const KeyPress& press) const {
    constexpr std::uint32_t mustBeUp =
        modifierAlt | modifierSuper | modifierHyper | modifierMeta | modifierCapsLock;
    if ((press.modifiers & modifierControl) == 0 || (press.modifiers & mustBeUp) != 0) {
        return std::nullopt;
    }
    const std::uint32_t shift = press.modifiers & modifierShift;
    const std::string key = lowercased(press.charactersIgnoringModifiers);
    for (const MenuEntry& entry : entries) {
        if (entry.isSeparator || !entry.action) {
            continue;
        }
        if (lowercased(entry.keyEquivalent) == key &&
            (entry.extraModifiers & modifierShift) == shift) {
            return entry.action;
        }
    }
    return std::nullopt;
}

}  // namespace Corvanta
