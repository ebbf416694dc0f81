// The sway window mover against a stand-in for sway's IPC socket: a unix socket in a temporary
// directory whose one connection reads a request and answers as the case says.
#include "backend/gtk/SwayWindowMover.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "backend/SwayIpc.hpp"
#include "fakes/Recorders.hpp"

namespace Corvanta {
namespace {

// A stream socket may deliver a message in pieces, so reading goes on until `size` bytes are in.
// End of stream or an error gives false, and `into` then keeps its full size with zeros where
// nothing arrived.
bool readExactly(int fd, std::string& into, std::size_t size) {
    into.assign(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, into.data() + done, size - done);
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Listens on `path`, takes one connection, reads one message and answers `reply` (no answer at
// all when it is none) before hanging up.
class OneAnswerSocket {
  public:
    OneAnswerSocket(const std::filesystem::path& path, std::optional<std::string> reply)
        : listener(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        // The zeroed address, with a copy at least one byte shorter than `sun_path`, keeps the
        // path null-terminated.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        // Binding and listening finish before the thread starts, so a client can connect as soon
        // as the constructor returns; the kernel queues it until accept() runs.
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener, 1), 0);
        server = std::thread([this, reply = std::move(reply)] {
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            std::string header;
            if (readExactly(connection, header, SwayIpc::headerSize)) {
                // The header says how many payload bytes follow. Without a length from it nothing
                // more is read, and `received` stays empty.
                if (const auto length = SwayIpc::payloadLength(header)) {
                    readExactly(connection, received, *length);
                }
            }
            if (reply) {
                EXPECT_EQ(::write(connection, reply->data(), reply->size()),
                          static_cast<ssize_t>(reply->size()));
            }
            ::close(connection);
        });
    }
    ~OneAnswerSocket() {
        // Joining comes before closing because the thread still uses `listener`. The thread waits
        // in accept(), so a test has to let a client connect before this object goes.
        finish();
        ::close(listener);
    }
    OneAnswerSocket(const OneAnswerSocket&) = delete;
    OneAnswerSocket& operator=(const OneAnswerSocket&) = delete;

    // The command the connection sent, once it has hung up.
    std::string finish() {
        // The test and then the destructor both call this, and a thread can be joined only once.
        // Joining also puts the thread's writes to `received` before the read below.
        if (server.joinable()) {
            server.join();
        }
        return received;
    }

  private:
    int listener;
    std::string received;
    std::thread server;
};

struct SwayWindowMoverTest : ::testing::Test {
    std::filesystem::path directory;
    std::filesystem::path socketPath;
    Fakes::RecordingLog log;

    SwayWindowMoverTest() {
        // mkdtemp() writes the chosen name over the X's, so the pattern must be a writable array.
        char pattern[] = "/tmp/lumaro-sway-XXXXXX";
        directory = ::mkdtemp(pattern);
        socketPath = directory / "sway-ipc.sock";
    }
    ~SwayWindowMoverTest() override { std::filesystem::remove_all(directory); }
};

TEST_F(SwayWindowMoverTest, SendsTheMoveAndTrustsOnlyASuccessfulAnswer) {
    struct Case {
        const char* name;
        std::optional<std::string> reply;
        bool moved;
    };
    // The cut answer keeps 16 bytes: the 14-byte IPC header, which announces four payload bytes,
    // and only two of those four.
    const Case cases[] = {
        {"sway takes it", SwayIpc::message(0, R"([{"success": true}])"), true},
        {"sway finds no such window",
         SwayIpc::message(0, R"([{"success": false, "error": "No matching node."}])"), false},
        {"something that is not sway answers", std::string("HTTP/1.1 400 Bad Request\r\n\r\n"),
         false},
        {"an answer announcing more than it holds", SwayIpc::message(0, "[{}]").substr(0, 16),
         false},
        {"the socket hangs up without an answer", std::nullopt, false},
    };
    for (const Case& c : cases) {
        // Closing a unix socket leaves its file behind, and bind() fails on a path that exists.
        std::filesystem::remove(socketPath);
        SwayWindowMover mover(socketPath.string(), log);
        OneAnswerSocket sway(socketPath, c.reply);
        EXPECT_EQ(mover.move(4194319, 210, -30), c.moved) << c.name;
        // The request is checked in the failing cases too: whatever the answer, the command must
        // have gone out whole.
        EXPECT_EQ(sway.finish(), "[id=4194319] move absolute position 210 px -30 px") << c.name;
    }
}

TEST_F(SwayWindowMoverTest, WithoutSwayItFailsAndSaysSoOnce) {
    SwayWindowMover mover((directory / "nobody-listens").string(), log);
    EXPECT_FALSE(mover.move(1, 0, 0));
    EXPECT_FALSE(mover.move(1, 0, 0));
    // Two failed moves leave one line, so the mover has to remember that it has already
    // complained.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("sway verplaatst de overlay niet"), std::string::npos)
        << log.lines[0];
    // A sway that comes back is used again.
    OneAnswerSocket sway(directory / "nobody-listens",
                         SwayIpc::message(0, R"([{"success": true}])"));
    // The same mover, after two failures, must try the path again rather than give up for good.
    EXPECT_TRUE(mover.move(1, 0, 0));
    EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
}  // namespace Corvanta
