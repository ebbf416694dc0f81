#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/WaveHeader.hpp"

namespace Corvanta {
namespace {

constexpr std::uint32_t outputRate = 48000;

void put16(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    put16(bytes, value & 0xFFFF);
    put16(bytes, value >> 16);
}

void putTag(std::vector<std::uint8_t>& bytes, const std::string& tag) {
    bytes.insert(bytes.end(), tag.begin(), tag.end());
}

void putChunk(std::vector<std::uint8_t>& bytes, const std::string& tag,
              const std::vector<std::uint8_t>& body) {
    putTag(bytes, tag);
    put32(bytes, static_cast<std::uint32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
}

// A WAV file as a page might send it; every field can be bent to build a hostile one.
struct Wav {
    std::uint16_t tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 48000;
    std::uint16_t bits = 16;
    int blockAlign = -1;  // the right value for channels and bits
    std::uint32_t dataBytes = 0;
    std::int64_t declaredDataBytes = -1;  // what the data chunk claims; dataBytes when negative
    // The empty initializers keep GCC 12 from warning about every case that leaves them out.
    std::vector<std::uint8_t> before{};          // whole chunks between the header and the format
    std::vector<std::uint8_t> between{};         // whole chunks between the format and the data
    std::vector<std::uint8_t> extensibleTail{};  // appended to the format chunk when set

    std::vector<std::uint8_t> format() const {
        std::vector<std::uint8_t> body;
        put16(body, tag);
        put16(body, channels);
        put32(body, rate);
        const auto align =
            static_cast<std::uint16_t>(blockAlign >= 0 ? blockAlign : channels * bits / 8);
        put32(body, rate * align);
        put16(body, align);
        put16(body, bits);
        body.insert(body.end(), extensibleTail.begin(), extensibleTail.end());
        return body;
    }

    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> file;
        putTag(file, "RIFF");
        put32(file, 0);  // nobody checks the overall length
        putTag(file, "WAVE");
        file.insert(file.end(), before.begin(), before.end());
        putChunk(file, "fmt ", format());
        file.insert(file.end(), between.begin(), between.end());
        putTag(file, "data");
        put32(file,
              static_cast<std::uint32_t>(declaredDataBytes >= 0 ? declaredDataBytes : dataBytes));
        // A loud square wave: what a hostile page would want heard.
        for (std::uint32_t i = 0; i < dataBytes; ++i) {
            file.push_back(i % 2 == 0 ? 0x10 : 0xF0);
        }
        return file;
    }
};

// WAVE_FORMAT_EXTENSIBLE's extra fields naming `subFormat` as the real encoding.
std::vector<std::uint8_t> extensible(std::uint16_t subFormat, bool standardIdentifier = true) {
    std::vector<std::uint8_t> tail;
    put16(tail, 22);   // cbSize
    put16(tail, 16);   // valid bits
    put32(tail, 0x4);  // channel mask
    put16(tail, subFormat);
    const std::vector<std::uint8_t> rest = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    tail.insert(tail.end(), rest.begin(), rest.end());
    if (!standardIdentifier) {
        tail.back() ^= 0xFF;
    }
    return tail;
}

std::vector<std::uint8_t> chunk(const std::string& tag, std::size_t size) {
    std::vector<std::uint8_t> bytes;
    putChunk(bytes, tag, std::vector<std::uint8_t>(size, 0));
    return bytes;
}

TEST(PageSoundCheck, TheHeaderDecidesBeforeAnySampleIsDecoded) {
    using Verdict = PageSoundVerdict;
    const auto seconds = [](std::uint32_t rate, int frameBytes, double length) {
        return static_cast<std::uint32_t>(rate * length) * frameBytes;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        Verdict expected;
    };
    // A second format that would make the same samples last minutes.
    Wav fmtTwice{.dataBytes = 100};
    putChunk(fmtTwice.between, "fmt ", Wav{.rate = 20, .bits = 8}.format());
    std::vector<std::uint8_t> dataFirst;
    putTag(dataFirst, "RIFF");
    put32(dataFirst, 0);
    putTag(dataFirst, "WAVE");
    putChunk(dataFirst, "data", std::vector<std::uint8_t>(100, 0));
    putChunk(dataFirst, "fmt ", Wav{}.format());
    std::vector<std::uint8_t> cutFormat = Wav{}.bytes();
    cutFormat.resize(12 + 8 + 10);
    std::vector<std::uint8_t> noData = Wav{}.bytes();
    noData.resize(noData.size() - 8);
    std::vector<std::uint8_t> overlong = Wav{.dataBytes = 100}.bytes();
    overlong.resize(16 * 1024 * 1024 + 1, 0);

    const Case cases[] = {
        {"one second, 48 kHz, 16-bit stereo",
         Wav{.channels = 2, .dataBytes = seconds(48000, 4, 1)}.bytes(), Verdict::playable},
        {"no samples at all", Wav{}.bytes(), Verdict::playable},
        // 64 KB at 20 Hz, one byte a frame: 55 minutes that decode to 600 MB and more.
        {"tiny file, tiny rate", Wav{.rate = 20, .bits = 8, .dataBytes = 65536}.bytes(),
         Verdict::tooLong},
        {"thirty seconds exactly", Wav{.rate = 8000, .bits = 8, .dataBytes = 240000}.bytes(),
         Verdict::playable},
        {"one frame past thirty seconds", Wav{.rate = 8000, .bits = 8, .dataBytes = 240001}.bytes(),
         Verdict::tooLong},
        {"a data chunk that claims more than the file holds",
         Wav{.rate = 8000, .bits = 8, .dataBytes = 8000, .declaredDataBytes = 0xFFFFFFFF}.bytes(),
         Verdict::playable},
        {"a data chunk that claims more, with too much behind it",
         Wav{.rate = 8000, .bits = 8, .dataBytes = 250000, .declaredDataBytes = 0xFFFFFFF0}.bytes(),
         Verdict::tooLong},
        // Twelve seconds of eight channels: a 9 MB file whose samples take 18 MB as floats.
        {"many channels at the output rate",
         Wav{.channels = 8, .dataBytes = seconds(48000, 16, 12)}.bytes(), Verdict::tooLarge},
        // 1.6 MB of 8 kHz bytes on eight channels become 38 MB of floats at 48 kHz.
        {"a small file that grows when resampled",
         Wav{.channels = 8, .rate = 8000, .bits = 8, .dataBytes = seconds(8000, 8, 25)}.bytes(),
         Verdict::tooLarge},
        {"a file larger than any page sound", overlong, Verdict::tooLarge},
        {"other chunks around the format",
         Wav{.rate = 44100,
             .dataBytes = 882,
             .before = chunk("LIST", 26),
             .between = chunk("fact", 4)}
             .bytes(),
         Verdict::playable},
        {"extensible PCM",
         Wav{.tag = 0xFFFE, .dataBytes = 96, .extensibleTail = extensible(1)}.bytes(),
         Verdict::playable},
        {"extensible with an unknown identifier",
         Wav{.tag = 0xFFFE, .dataBytes = 96, .extensibleTail = extensible(1, false)}.bytes(),
         Verdict::unreadable},
        {"extensible ADPCM", Wav{.tag = 0xFFFE, .bits = 4, .extensibleTail = extensible(2)}.bytes(),
         Verdict::unreadable},
        {"A-law", Wav{.tag = 6, .bits = 8, .dataBytes = 800}.bytes(), Verdict::playable},
        {"mu-law", Wav{.tag = 7, .bits = 8, .dataBytes = 800}.bytes(), Verdict::playable},
        {"24-bit", Wav{.bits = 24, .dataBytes = 300}.bytes(), Verdict::playable},
        // Compressed samples say nothing true about their length up front.
        {"MS ADPCM", Wav{.tag = 2, .bits = 4, .blockAlign = 256, .dataBytes = 256}.bytes(),
         Verdict::unreadable},
        {"MPEG in a WAV", Wav{.tag = 0x55, .bits = 0, .blockAlign = 1}.bytes(),
         Verdict::unreadable},
        {"64-bit float", Wav{.tag = 3, .bits = 64, .dataBytes = 80}.bytes(), Verdict::unreadable},
        {"12-bit", Wav{.bits = 12, .blockAlign = 2, .dataBytes = 80}.bytes(), Verdict::unreadable},
        {"no channels", Wav{.channels = 0, .blockAlign = 2}.bytes(), Verdict::unreadable},
        {"nine channels", Wav{.channels = 9}.bytes(), Verdict::unreadable},
        {"rate zero", Wav{.rate = 0}.bytes(), Verdict::unreadable},
        {"a block larger than a frame", Wav{.blockAlign = 4, .dataBytes = 80}.bytes(),
         Verdict::unreadable},
        {"two format chunks", fmtTwice.bytes(), Verdict::unreadable},
        {"data before the format", dataFirst, Verdict::unreadable},
        {"a format chunk cut short", cutFormat, Verdict::unreadable},
        {"an odd chunk before the data", Wav{.dataBytes = 80, .before = chunk("LIST", 25)}.bytes(),
         Verdict::unreadable},
        {"no data chunk", noData, Verdict::unreadable},
        {"only the RIFF header",
         {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'},
         Verdict::unreadable},
        {"empty", {}, Verdict::unreadable},
        {"Ogg", {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Verdict::unreadable},
        {"FLAC", {'f', 'L', 'a', 'C', 0, 0, 0, 34, 0, 0, 0, 0, 0, 0, 0, 0}, Verdict::unreadable},
        {"MP3 with a tag",
         {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0xFF, 0xFB, 0x90, 0x64},
         Verdict::unreadable},
        {"AIFF", {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'F'}, Verdict::unreadable},
        {"a tracker module", std::vector<std::uint8_t>(2048, 0), Verdict::unreadable},
        {"MIDI", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, Verdict::unreadable},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkPageSound(c.file, outputRate), c.expected) << c.what;
    }
}

TEST(PageSoundCheck, FramesCountOnlyWhatTheFileHolds) {
    struct Case {
        const char* what;
        Wav wav;
        std::uint64_t frames;
    };
    const Case cases[] = {
        {"16-bit stereo", Wav{.channels = 2, .dataBytes = 4000}, 1000},
        {"a partial last frame", Wav{.channels = 2, .dataBytes = 4003}, 1000},
        {"a claim beyond the end",
         Wav{.bits = 8, .dataBytes = 500, .declaredDataBytes = 0x7FFFFFFF}, 500},
        {"a claim short of the end", Wav{.bits = 8, .dataBytes = 500, .declaredDataBytes = 20}, 20},
    };
    for (const Case& c : cases) {
        const auto header = WaveHeader::read(c.wav.bytes());
        ASSERT_TRUE(header.has_value()) << c.what;
        EXPECT_EQ(header->frames, c.frames) << c.what;
    }
    // One second at 20 Hz, mono, 8-bit: 48000 output frames of two float channels.
    const auto slow = WaveHeader::read(Wav{.rate = 20, .bits = 8, .dataBytes = 20}.bytes());
    ASSERT_TRUE(slow.has_value());
    EXPECT_EQ(slow->decodedBytes(outputRate), 48000u * 2 * 4);
}

}  // namespace
}  // namespace Corvanta
