#include "backend/Edid.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace Corvanta {
namespace {

// A minimal base block: header, manufacturer, product, serial, and optionally a serial text.
Bytes makeEdid(std::uint16_t product, std::uint32_t serial, const std::string& serialText = "") {
    Bytes edid(128, 0);
    const std::uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), edid.begin());
    edid[8] = 0x10;  // "DEL"
    edid[9] = 0xAC;
    edid[10] = static_cast<std::uint8_t>(product & 0xFF);
    edid[11] = static_cast<std::uint8_t>(product >> 8);
    for (int i = 0; i < 4; ++i) {
        edid[12 + i] = static_cast<std::uint8_t>(serial >> (8 * i));
    }
    edid[16] = 12;  // week and year, not part of the identity
    edid[17] = 30;
    if (!serialText.empty()) {
        const std::size_t at = 72;  // second display descriptor
        edid[at + 3] = 0xFF;
        for (std::size_t i = 0; i < 13; ++i) {
            edid[at + 5 + i] =
                i < serialText.size() ? serialText[i] : (i == serialText.size() ? 0x0A : 0x20);
        }
    }
    return edid;
}

TEST(DisplayIdentity, IsAStableUuidText) {
    const auto id = displayUUIDFromEdid(makeEdid(0xA0C4, 12345));
    ASSERT_TRUE(id);
    EXPECT_TRUE(std::regex_match(
        *id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-8[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << *id;
    EXPECT_EQ(displayUUIDFromEdid(makeEdid(0xA0C4, 12345)), id);
}

TEST(DisplayIdentity, DependsOnProductSerialAndSerialTextButNotTheDate) {
    const auto base = displayUUIDFromEdid(makeEdid(0xA0C4, 0, "CN0ABC123"));
    EXPECT_NE(displayUUIDFromEdid(makeEdid(0xA0C5, 0, "CN0ABC123")), base);
    EXPECT_NE(displayUUIDFromEdid(makeEdid(0xA0C4, 1, "CN0ABC123")), base);
    // Two monitors of one model whose numeric serial is 0 differ only in the serial text.
    EXPECT_NE(displayUUIDFromEdid(makeEdid(0xA0C4, 0, "CN0ABC124")), base);
    Bytes otherWeek = makeEdid(0xA0C4, 0, "CN0ABC123");
    otherWeek[16] = 40;
    EXPECT_EQ(displayUUIDFromEdid(otherWeek), base);
    // A second 128-byte extension block does not change who the display is.
    Bytes extended = makeEdid(0xA0C4, 0, "CN0ABC123");
    extended.resize(256, 0x55);
    EXPECT_EQ(displayUUIDFromEdid(extended), base);
}

TEST(DisplayIdentity, NoneForDataThatIsNotEdid) {
    Bytes badHeader = makeEdid(1, 1);
    badHeader[0] = 0x01;
    Bytes truncated = makeEdid(1, 1);
    truncated.resize(127);
    for (const Bytes& data : {Bytes{}, badHeader, truncated}) {
        EXPECT_EQ(displayUUIDFromEdid(data), std::nullopt);
    }
}

}  // namespace
}  // namespace Corvanta
