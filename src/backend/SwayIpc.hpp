#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Corvanta {

// sway places every floating X11 window itself, centred on an output, whatever position the
// window asks for; its IPC socket ($SWAYSOCK) takes commands that move a window anyway. Messages
// follow the i3 IPC framing: "i3-ipc", then the payload's length and the message type as 32-bit
// numbers in the machine's byte order, then the payload (a command, for type 0).
namespace SwayIpc {

constexpr std::string_view magic = "i3-ipc";
constexpr std::size_t headerSize = magic.size() + 2 * sizeof(std::uint32_t);
constexpr std::uint32_t runCommand = 0;

std::string message(std::uint32_t type, std::string_view payload);

// The payload length a reply's header announces; none when the header is not one.
std::optional<std::uint32_t> payloadLength(std::string_view header);

// The command that puts the X11 window `window` with its top left corner at (x, y) of the layout,
// which is XWayland's root.
std::string moveWindowCommand(unsigned long window, int x, int y);

// Whether a reply to a command says every command in it succeeded.
bool succeeded(std::string_view replyPayload);

}  // namespace SwayIpc

}  // namespace Corvanta
