/*
 * A press is a repeat while the key is down, or when its time equals that of the release just
 * before it.
 */
#include "backend/HeldKey.hpp"

namespace Corvanta {

bool HeldKey::press(std::uint64_t time) {
    const bool repeated = down || lastRelease == time;
    down = true;
    lastRelease.reset();
    return !repeated;
}

void HeldKey::release(std::uint64_t time) {
    down = false;
    lastRelease = time;
}

void HeldKey::reset() {
    down = false;
    lastRelease.reset();
}

}  // namespace Corvanta
