#pragma once

#include <cstdint>
#include <optional>

namespace Corvanta {

// Stored key codes name physical key positions; Linux names the same positions with evdev codes.
// Both directions of the one table; no value for positions the table does not hold.
std::optional<std::uint32_t> evdevCode(std::uint32_t keyCode);
std::optional<std::uint32_t> keyCodeForEvdev(std::uint32_t evdev);

// X key codes are evdev codes moved up by 8.
constexpr std::uint32_t xKeycodeOffset = 8;

}  // namespace Corvanta
