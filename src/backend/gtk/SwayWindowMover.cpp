/*
 * Moves a window with one request over sway's Unix socket. Each move opens a fresh connection,
 * sends the framed command, reads a header of fixed size and then as many payload bytes as it
 * announces. A step that goes wrong leaves its reason in a string, which decides both the result
 * and the text of the log line.
 */
#include "backend/gtk/SwayWindowMover.hpp"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>

#include "backend/SwayIpc.hpp"
#include "backend/gtk/Holders.hpp"
#include "platform/Environment.hpp"
#include "platform/SystemLog.hpp"

namespace Corvanta {

namespace {

// Replies to a single command are a few dozen bytes; anything far larger is not sway.
constexpr std::uint32_t replyLimit = 64 * 1024;
constexpr guint answerTimeoutSeconds = 1;

// A stream socket may take only part of the bytes, so the rest is offered again until all are sent
// or a send fails.
bool sendAll(GSocket* socket, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const gssize written =
            g_socket_send(socket, bytes.data() + sent, bytes.size() - sent, nullptr, nullptr);
        if (written <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(written);
    }
    return true;
}

std::optional<std::string> receiveExactly(GSocket* socket, std::size_t size) {
    std::string bytes(size, '\0');
    std::size_t received = 0;
    while (received < size) {
        const gssize read =
            g_socket_receive(socket, bytes.data() + received, size - received, nullptr, nullptr);
        // Zero means the other side closed the connection, a negative value an error or the
        // timeout; a partial message is dropped either way.
        if (read <= 0) {
            return std::nullopt;
        }
        received += static_cast<std::size_t>(read);
    }
    return bytes;
}

}  // namespace

SwayWindowMover::SwayWindowMover(std::string socketPath, SystemLog& log)
    : socketPath(std::move(socketPath)), log(&log) {}

std::optional<SwayWindowMover> SwayWindowMover::forSession(const Environment& environment,
                                                           SystemLog& log) {
    auto path = environment.variable("SWAYSOCK");
    // An empty variable counts as unset, so no mover is made for a path that cannot be connected
    // to.
    if (!path || path->empty()) {
        return std::nullopt;
    }
    return SwayWindowMover(std::move(*path), log);
}

bool SwayWindowMover::move(unsigned long window, int x, int y) {
    std::string failure;
    const GObjectRef<GSocket> socket{g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM,
                                                  G_SOCKET_PROTOCOL_DEFAULT, nullptr)};
    const GObjectRef<GSocketAddress> address{g_unix_socket_address_new(socketPath.c_str())};
    if (socket == nullptr || address == nullptr) {
        failure = "geen socket";
    } else {
        // Set before connecting, so that a silent peer makes a blocking call fail instead of
        // holding up the caller for good.
        g_socket_set_timeout(socket.get(), answerTimeoutSeconds);
        GError* error = nullptr;
        const bool connected = g_socket_connect(socket.get(), address.get(), nullptr, &error);
        const GErrorHolder held{error};
        const std::string request =
            SwayIpc::message(SwayIpc::runCommand, SwayIpc::moveWindowCommand(window, x, y));
        std::optional<std::string> reply;
        if (connected && sendAll(socket.get(), request)) {
            const auto header = receiveExactly(socket.get(), SwayIpc::headerSize);
            const auto length = header ? SwayIpc::payloadLength(*header) : std::nullopt;
            // The length comes from the peer and sizes the buffer, so it is checked before
            // anything is allocated: 65536 is still read, 65537 counts as no answer.
            if (length && *length <= replyLimit) {
                reply = receiveExactly(socket.get(), *length);
            }
        }
        if (!connected) {
            failure = error != nullptr ? error->message : "verbinden mislukt";
        } else if (!reply) {
            failure = "geen antwoord";
        } else if (!SwayIpc::succeeded(*reply)) {
            failure = "geweigerd";
        }
    }
    // An empty reason stands for success, so a new failure path must set a text.
    if (failure.empty()) {
        return true;
    }
    if (!failureLogged) {
        failureLogged = true;
        log->log("sway verplaatst de overlay niet (" + failure + "); hij blijft waar sway hem zet");
    }
    return false;
}

}  // namespace Corvanta
