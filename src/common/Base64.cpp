#include "common/Base64.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace Corvanta {

std::string encodeBase64(const std::vector<std::uint8_t>& bytes) {
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::optional<std::vector<std::uint8_t>> decodeBase64(const std::string& text,
                                                      std::size_t maximumBytes) {
    // Up to two of the last group's bytes may turn out to be padding.
    if (maximumBytes < SIZE_MAX - 2 && text.size() / 4 * 3 > maximumBytes + 2) {
        return std::nullopt;
    }
    // libsodium reads a byte above 0x7F as the character "/" instead of refusing it; every other
    // character outside the alphabet it refuses itself.
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) > 0x7F; })) {
        return std::nullopt;
    }
    // One spare byte, because libsodium wants a buffer even for an empty text.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 1);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || length > maximumBytes) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

}  // namespace Corvanta
