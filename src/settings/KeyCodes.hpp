#pragma once

#include <cstdint>
#include <optional>

namespace Corvanta {

// The stored modifier bits of a hot key, named after the physical keys they stand for.
enum HotKeyModifier : std::uint32_t {
    cmdKey = 0x0100,  // Super
    shiftKey = 0x0200,
    optionKey = 0x0800,  // Alt
    controlKey = 0x1000,
};

// Stored key codes name physical key positions; Linux names the same positions with evdev codes.
// Both directions of the one table; no value for positions the table does not hold.
std::optional<std::uint32_t> evdevCode(std::uint32_t keyCode);
std::optional<std::uint32_t> keyCodeForEvdev(std::uint32_t evdev);

}  // namespace Corvanta
