#pragma once

#include <cstdint>

namespace Corvanta {

// X key codes are evdev codes moved up by 8.
constexpr std::uint32_t xKeycodeOffset = 8;

}  // namespace Corvanta
