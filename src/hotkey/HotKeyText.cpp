/*
 * Spells a stored hot key as text: describeHotKey puts the symbols of the set bits before the name
 * that keyName reads from the layout.
 */
#include "hotkey/HotKeyText.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace Corvanta {

std::string keyName(std::uint32_t keyCode, const KeyboardLayout& layout) {
    const std::string fallback = "#" + std::to_string(keyCode);
    if (keyCode > 0xFFFF) {
        return fallback;
    }
    const std::string text = layout.unmodifiedText(keyCode);
    if (text.empty()) {
        return fallback;
    }
    // The root locale's full case mapping: ß becomes SS, and no language's special rules apply.
    std::string upper;
    icu::UnicodeString::fromUTF8(text).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
    return upper;
}

std::string describeHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                           const KeyboardLayout& layout) {
    // The array fixes the order shown, which is not the order of the bit values: 0x1100 gives ⌃⌘
    // although Command is the lower bit. Bits outside these four add nothing.
    const std::pair<std::uint32_t, const char*> symbols[] = {
        {hotKeyControl, "\u2303"},
        {hotKeyOption, "\u2325"},
        {hotKeyShift, "\u21E7"},
        {hotKeyCommand, "\u2318"},
    };
    std::string text;
    for (const auto& [bit, symbol] : symbols) {
        if ((modifiers & bit) != 0) {
            text += symbol;
        }
    }
    return text + keyName(keyCode, layout);
}

}  // namespace Corvanta
