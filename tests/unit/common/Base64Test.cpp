#include "common/Base64.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Corvanta {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Base64, DecodesOnlyStrictStandardBase64) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<Bytes> expected;
    };
    const Case cases[] = {
        {"empty text", "", Bytes{}},
        {"whole groups", "AAEC+v8=", Bytes{0, 1, 2, 0xFA, 0xFF}},
        {"two padding characters", "AA==", Bytes{0}},
        {"missing padding", "AAEC+v8", std::nullopt},
        {"line break inside", "AAEC\n+v8=", std::nullopt},
        {"trailing line break", "AAEC+v8=\n", std::nullopt},
        {"space inside", "AAEC +v8=", std::nullopt},
        {"URL-safe alphabet", "AAEC-v8=", std::nullopt},
        {"text after the padding", "AA==AA==", std::nullopt},
        {"not Base64 at all", "not base64!", std::nullopt},
        // Bytes above 0x7F are no characters of the alphabet, whatever they decode to elsewhere.
        {"UTF-8 letter inside", "c291\xC3\xA9QhIQ==", std::nullopt},
        {"byte above 0x7F in a padded group", std::string(1, '\x80') + "AA=", std::nullopt},
        {"group of 0xFF bytes", "\xFF\xFF\xFF\xFF", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeBase64(c.text), c.expected) << c.name;
    }
}

TEST(Base64, RoundTripsEveryByteValue) {
    Bytes all;
    for (int value = 0; value < 256; ++value) {
        all.push_back(static_cast<std::uint8_t>(value));
    }
    for (std::size_t length : {0, 1, 2, 3, 4, 255, 256}) {
        const Bytes bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length));
        const std::string text = encodeBase64(bytes);
        EXPECT_EQ(text.size(), (length + 2) / 3 * 4) << length;
        EXPECT_EQ(decodeBase64(text), bytes) << length;
    }
}

TEST(Base64, RefusesMoreBytesThanTheBound) {
    const std::string twelve = encodeBase64(Bytes(12, 7));
    const std::string ten = encodeBase64(Bytes(10, 7));  // as long as twelve, with padding
    EXPECT_TRUE(decodeBase64(twelve, 12));
    EXPECT_TRUE(decodeBase64(ten, 10));
    EXPECT_FALSE(decodeBase64(twelve, 11));
    EXPECT_FALSE(decodeBase64(twelve + twelve, 12));
}

}  // namespace
}  // namespace Corvanta
