/*
 * Checks the handling of JSON texts sent by the page: limits on size and nesting, the splitting of
 * a batch into lines, and the depth count itself. The two helpers below build texts of an exact
 * depth or length, so that cases can sit right at a limit and one step past it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/PageMessage.hpp"

namespace Corvanta {
namespace {

std::string nested(int depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// A JSON object text of exactly the given length.
std::string objectOfLength(std::size_t length) {
    const std::string frame = R"({"pad":""})";
    std::string text = frame;
    // Index 8 lies between the two quotes of the empty value. The frame is 10 characters, so a
    // length of 20 inserts 10 letters; a length below 10 would wrap around, as the subtraction is
    // unsigned.
    text.insert(8, std::string(length - frame.size(), 'a'));
    return text;
}

struct LimitCase {
    const char* name;
    std::string text;
    bool accepted;
};

TEST(PageMessage, SizeAndDepthAreBoundedBeforeParsing) {
    // Brackets inside a JSON text do not count towards depth, so the scan has to follow quotes and
    // escapes. An escaped backslash leaves the next quote to close the text: there the outer list
    // plus 64 inner ones makes 65, one too many.
    const LimitCase cases[] = {
        {"plain message", R"({"type":"price","symbol":"BTC-USDT","price":1.5})", true},
        {"panels", R"({"type":"panels","rects":[{"x":1,"y":2,"w":3,"h":4}]})", true},
        {"deepest allowed", nested(64), true},
        {"one level too deep", nested(65), false},
        {"objects count like lists", R"({"a":)" + nested(63) + "}", true},
        {"objects too deep", R"({"a":)" + nested(64) + "}", false},
        {"brackets in a text", R"({"type":")" + std::string(100, '[') + R"("})", true},
        {"escaped quote keeps the text open", R"({"type":"\")" + std::string(100, '{') + R"("})",
         true},
        {"escaped backslash ends before the quote", R"(["\\",)" + nested(64) + "]", false},
        {"hostile depth", nested(20000), false},
        {"exactly the size limit", objectOfLength(maxPageMessageBytes), true},
        {"one byte over", objectOfLength(maxPageMessageBytes + 1), false},
        {"not JSON", "{type: price}", false},
        {"empty", "", false},
    };
    for (const LimitCase& c : cases) {
        EXPECT_EQ(parsePageMessage(c.text).has_value(), c.accepted) << c.name;
    }
}

TEST(PageMessage, ASealedHandOverYieldsEachLineInOrder) {
    struct SplitCase {
        const char* name;
        std::string batch;
        std::vector<std::string> messages;
    };
    // Only a raw newline separates messages; the escaped one inside the third message stays. Two
    // newlines at the end therefore yield two empty messages, and an empty batch yields one.
    const SplitCase cases[] = {
        {"one message", R"({"type":"ready"})", {R"({"type":"ready"})"}},
        {"three", "1\n[2]\n{\"a\":\"b\\nc\"}", {"1", "[2]", R"({"a":"b\nc"})"}},
        {"empty lines stay empty", "\n1\n\n", {"", "1", "", ""}},
        {"nothing", "", {""}},
    };
    for (const SplitCase& c : cases) {
        std::vector<std::string> seen;
        forEachSealedMessage(c.batch, [&](std::string_view text) { seen.emplace_back(text); });
        EXPECT_EQ(seen, c.messages) << c.name;
    }
}

TEST(PageMessage, DepthCountStopsJustPastTheLimit) {
    EXPECT_EQ(jsonNestingDepth(nested(3), 64), 3);
    EXPECT_EQ(jsonNestingDepth("[[1],[[2]],3]", 64), 3);
    // The count gives up at 65, one past the limit, which is enough to reject the text without
    // scanning all 20000 levels.
    EXPECT_EQ(jsonNestingDepth(nested(20000), 64), 65);
}

}  // namespace
}  // namespace Corvanta
