/*
 * Builds and reads the bytes of an exchange with sway without touching a socket: `message` frames
 * a command such as the one `moveWindowCommand` writes, while `payloadLength` and `succeeded`
 * judge a reply's header and payload.
 */
#include "backend/SwayIpc.hpp"

#include <nlohmann/json.hpp>

#include <cstring>

namespace Corvanta::SwayIpc {

std::string message(std::uint32_t type, std::string_view payload) {
    std::string bytes(magic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    char numbers[2 * sizeof(std::uint32_t)];
    std::memcpy(numbers, &length, sizeof length);
    std::memcpy(numbers + sizeof length, &type, sizeof type);
    bytes.append(numbers, sizeof numbers);
    bytes.append(payload);
    return bytes;
}

// The header must be exactly 14 bytes, 6 of magic and two 4-byte numbers; a shorter or longer one
// gives none.
std::optional<std::uint32_t> payloadLength(std::string_view header) {
    if (header.size() != headerSize || header.substr(0, magic.size()) != magic) {
        return std::nullopt;
    }
    std::uint32_t length = 0;
    // Copied rather than read through a pointer, since offset 6 is not aligned for a 32-bit
    // number.
    std::memcpy(&length, header.data() + magic.size(), sizeof length);
    return length;
}

std::string moveWindowCommand(unsigned long window, int x, int y) {
    return "[id=" + std::to_string(window) + "] move absolute position " + std::to_string(x) +
           " px " + std::to_string(y) + " px";
}

bool succeeded(std::string_view replyPayload) {
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the array
    // test below rejects.
    const auto reply = nlohmann::json::parse(replyPayload, nullptr, false);
    if (!reply.is_array() || reply.empty()) {
        return false;
    }
    for (const auto& result : reply) {
        const auto success = result.is_object() ? result.find("success") : result.end();
        if (success == result.end() || *success != true) {
            return false;
        }
    }
    return true;
}

}  // namespace Corvanta::SwayIpc
