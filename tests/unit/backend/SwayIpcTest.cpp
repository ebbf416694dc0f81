/*
 * Checks the message format used to talk to Sway over its IPC socket, without opening one: the
 * bytes of a command, the length read from a reply's header, and the verdict read from its JSON
 * payload. Replies are built with the same message function, as both directions share one header
 * layout.
 */
#include "backend/SwayIpc.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace Corvanta {
namespace {

std::uint32_t numberAt(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    // Copied rather than cast, because offsets 6 and 10 need not be aligned for a 32-bit read. The
    // value is in the machine's own byte order.
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

TEST(SwayIpc, AMessageIsTheMagicTheLengthTheTypeAndThePayload) {
    const std::string command = SwayIpc::moveWindowCommand(4194319, 210, 30);
    EXPECT_EQ(command, "[id=4194319] move absolute position 210 px 30 px");
    const std::string bytes = SwayIpc::message(SwayIpc::runCommand, command);
    // The header is 14 bytes: 6 of magic, 4 of length and 4 of type.
    ASSERT_EQ(bytes.size(), 14 + command.size());
    EXPECT_EQ(bytes.substr(0, 6), "i3-ipc");
    EXPECT_EQ(numberAt(bytes, 6), command.size());
    EXPECT_EQ(numberAt(bytes, 10), 0u);
    EXPECT_EQ(bytes.substr(14), command);
    EXPECT_EQ(SwayIpc::moveWindowCommand(1, -1920, -5),
              "[id=1] move absolute position -1920 px -5 px");
}

TEST(SwayIpc, AReplyHeaderGivesItsLengthAndAnythingElseNone) {
    const std::string reply = SwayIpc::message(SwayIpc::runCommand, "[{\"success\": true}]");
    EXPECT_EQ(SwayIpc::payloadLength(reply.substr(0, SwayIpc::headerSize)), 19u);
    EXPECT_EQ(SwayIpc::payloadLength(reply.substr(0, SwayIpc::headerSize - 1)), std::nullopt);
    // The length bytes stay intact and the size is still 14, so only the changed case of the magic
    // can cause the refusal.
    EXPECT_EQ(SwayIpc::payloadLength("i3-IPC" + reply.substr(6, 8)), std::nullopt);
}

TEST(SwayIpc, ACommandSucceededOnlyWhenEveryPartSaysSo) {
    struct Case {
        const char* reply;
        bool succeeded;
    };
    // An empty list is not a success, though no part of it failed, and the text "true" does not
    // pass for the boolean.
    const Case cases[] = {
        {R"([{"success": true}])", true},
        {R"([{"success": true}, {"success": true}])", true},
        {R"([{"success": false, "error": "No matching node."}])", false},
        {R"([{"success": true}, {"success": false}])", false},
        {R"([{"success": "true"}])", false},
        {R"([])", false},
        {R"({"success": true})", false},
        {R"([1])", false},
        {"[{\"success\": tru", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SwayIpc::succeeded(c.reply), c.succeeded) << c.reply;
    }
}

}  // namespace
}  // namespace Corvanta
