#include "backend/Edid.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace Corvanta {

namespace {

constexpr std::array<std::uint8_t, 8> edidHeader = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr std::size_t baseBlockSize = 128;
constexpr std::size_t firstDescriptor = 54;
constexpr std::size_t descriptorSize = 18;
constexpr std::uint8_t serialTextTag = 0xFF;

// Identical monitors often carry serial number 0 in the numeric field and their real serial only
// in this text descriptor; without it two of them would share an identifier.
Bytes serialText(const Bytes& edid) {
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t at = firstDescriptor + i * descriptorSize;
        if (edid[at] == 0 && edid[at + 1] == 0 && edid[at + 2] == 0 &&
            edid[at + 3] == serialTextTag) {
            return Bytes(edid.begin() + static_cast<long>(at + 5),
                         edid.begin() + static_cast<long>(at + descriptorSize));
        }
    }
    return {};
}

}  // namespace

std::optional<std::string> displayUUIDFromEdid(const Bytes& edid) {
    if (edid.size() < baseBlockSize ||
        !std::equal(edidHeader.begin(), edidHeader.end(), edid.begin())) {
        return std::nullopt;
    }
    if (sodium_init() < 0) {
        return std::nullopt;
    }
    static constexpr char domain[] = "lumaro display identity";
    Bytes identity(domain, domain + sizeof(domain));
    // Manufacturer (8–9), product code (10–11), serial number (12–15).
    identity.insert(identity.end(), edid.begin() + 8, edid.begin() + 16);
    const Bytes text = serialText(edid);
    identity.insert(identity.end(), text.begin(), text.end());

    std::array<std::uint8_t, 16> digest{};
    crypto_generichash(digest.data(), digest.size(), identity.data(), identity.size(), nullptr, 0);
    // Mark it as a name-derived UUID of the RFC 4122 variant so it reads as a valid UUID.
    digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0F) | 0x80);
    digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3F) | 0x80);

    std::string out;
    char hex[3];
    for (std::size_t i = 0; i < digest.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += '-';
        }
        std::snprintf(hex, sizeof(hex), "%02X", digest[i]);
        out += hex;
    }
    return out;
}

}  // namespace Corvanta
