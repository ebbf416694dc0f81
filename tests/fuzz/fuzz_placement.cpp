// The stored placement record: whatever the settings file holds under a display's key is decoded,
// and a record that decodes must survive being written back and read again unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "settings/Placement.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Corvanta;
    const Bytes stored(data, data + size);
    const auto decoded = decodePlacement(stored);
    if (!decoded) {
        return 0;
    }
    // Decoding refuses what is not finite, so every decoded record can be written.
    const auto encoded = encodePlacement(*decoded);
    if (!encoded) {
        std::abort();
    }
    const auto again = decodePlacement(*encoded);
    if (!again || !(*again == *decoded)) {
        std::abort();
    }
    return 0;
}
