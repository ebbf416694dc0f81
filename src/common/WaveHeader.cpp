#include "common/WaveHeader.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace Corvanta {

namespace {

std::uint16_t le16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) |
           (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

bool tagIs(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view tag) {
    return std::equal(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

constexpr std::uint16_t formatPcm = 0x0001;
constexpr std::uint16_t formatFloat = 0x0003;
constexpr std::uint16_t formatALaw = 0x0006;
constexpr std::uint16_t formatMuLaw = 0x0007;
constexpr std::uint16_t formatExtensible = 0xFFFE;

// The tail shared by every standard sub-format identifier of an extensible format chunk; the first
// two bytes are the plain format tag.
constexpr std::array<std::uint8_t, 14> subFormatTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Decoders take at most eight channels, and no audio hardware runs faster than this.
constexpr int maximumChannels = 8;
constexpr std::uint32_t maximumRate = 384000;

struct Format {
    WaveHeader::Encoding encoding;
    int channels;
    std::uint32_t rate;
    int bitsPerSample;
};

std::optional<Format> readFormat(std::span<const std::uint8_t> chunk) {
    if (chunk.size() < 16) {
        return std::nullopt;
    }
    std::uint16_t tag = le16(chunk, 0);
    const int channels = le16(chunk, 2);
    const std::uint32_t rate = le32(chunk, 4);
    const int blockAlign = le16(chunk, 12);
    const int bits = le16(chunk, 14);
    if (tag == formatExtensible) {
        // cbSize, valid bits and channel mask come before the sub-format identifier.
        if (chunk.size() < 40 || le16(chunk, 16) < 22 ||
            !std::equal(subFormatTail.begin(), subFormatTail.end(), chunk.begin() + 26)) {
            return std::nullopt;
        }
        tag = le16(chunk, 24);
    }
    Format format{WaveHeader::Encoding::integer, channels, rate, bits};
    switch (tag) {
        case formatPcm:
            if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
                return std::nullopt;
            }
            break;
        case formatFloat:
            format.encoding = WaveHeader::Encoding::floatingPoint;
            if (bits != 32) {
                return std::nullopt;
            }
            break;
        case formatALaw:
        case formatMuLaw:
            format.encoding =
                tag == formatALaw ? WaveHeader::Encoding::aLaw : WaveHeader::Encoding::muLaw;
            if (bits != 8) {
                return std::nullopt;
            }
            break;
        default:
            return std::nullopt;
    }
    // A block of any other size would let the decoder count frames differently from here.
    if (channels < 1 || channels > maximumChannels || rate < 1 || rate > maximumRate ||
        blockAlign != channels * bits / 8) {
        return std::nullopt;
    }
    return format;
}

}  // namespace

std::optional<WaveHeader> WaveHeader::read(std::span<const std::uint8_t> file) {
    if (file.size() < 12 || !tagIs(file, 0, "RIFF") || !tagIs(file, 8, "WAVE")) {
        return std::nullopt;
    }
    std::optional<Format> format;
    std::size_t at = 12;
    while (file.size() - at >= 8) {
        const std::uint32_t length = le32(file, at + 4);
        const std::size_t body = at + 8;
        const std::size_t present = std::min<std::size_t>(length, file.size() - body);
        if (tagIs(file, at, "data")) {
            if (!format) {
                return std::nullopt;
            }
            const auto frameBytes = static_cast<std::uint64_t>(format->channels) *
                                    static_cast<std::uint64_t>(format->bitsPerSample / 8);
            return WaveHeader{format->encoding, format->channels, format->rate,
                              format->bitsPerSample, present / frameBytes};
        }
        // Readers disagree about the pad byte after an odd chunk, about which of two format
        // chunks counts, and about a chunk that runs past the end: any of these could make the
        // decoder read another format or other samples than the ones measured here.
        if (length % 2 != 0 || present != length) {
            return std::nullopt;
        }
        if (tagIs(file, at, "fmt ")) {
            if (format) {
                return std::nullopt;
            }
            format = readFormat(file.subspan(body, length));
            if (!format) {
                return std::nullopt;
            }
        }
        at = body + length;
    }
    return std::nullopt;
}

std::uint64_t WaveHeader::outputFrames(std::uint32_t outputRate) const {
    // Rounded up, as a resampler may add a frame.
    return (frames * outputRate + rate - 1) / rate;
}

std::uint64_t WaveHeader::decodedBytes(std::uint32_t outputRate) const {
    constexpr std::uint64_t floatBytes = 4;
    constexpr std::uint64_t outputChannels = 2;
    const auto sourceChannels = static_cast<std::uint64_t>(channels);
    return std::max(frames * sourceChannels,
                    outputFrames(outputRate) * std::max(sourceChannels, outputChannels)) *
           floatBytes;
}

PageSoundVerdict checkPageSound(std::span<const std::uint8_t> file, std::uint32_t outputRate) {
    if (file.size() > PageSoundLimits::maximumDecodedBytes) {
        return PageSoundVerdict::tooLarge;
    }
    const auto header = WaveHeader::read(file);
    if (!header) {
        return PageSoundVerdict::unreadable;
    }
    if (header->frames > PageSoundLimits::maximumSeconds * header->rate) {
        return PageSoundVerdict::tooLong;
    }
    if (header->decodedBytes(outputRate) > PageSoundLimits::maximumDecodedBytes) {
        return PageSoundVerdict::tooLarge;
    }
    return PageSoundVerdict::playable;
}

}  // namespace Corvanta
