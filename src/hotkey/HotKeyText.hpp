#pragma once

#include <cstdint>
#include <string>

#include "platform/KeyboardLayout.hpp"

namespace Corvanta {

// The stored modifier bits of a hot key, named after the physical keys they stand for.
enum HotKeyModifier : std::uint32_t {
    hotKeyCommand = 0x0100,  // Super
    hotKeyShift = 0x0200,
    hotKeyOption = 0x0800,  // Alt
    hotKeyControl = 0x1000,
};

// The key's name on the current layout: what it types without modifiers, upper-cased ("ß" gives
// "SS"), or "#" and the decimal key code for keys that type nothing or codes beyond 16 bits.
std::string keyName(std::uint32_t keyCode, const KeyboardLayout& layout);

// A combination as symbols, "⌃⌥⇧⌘" in that order for the bits that are set, then the key's name.
std::string describeHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                           const KeyboardLayout& layout);

}  // namespace Corvanta
