// Sound data from the page: the strict Base64 reader against a plain reference decoder, and the
// WAVE header check against the limits it promises.
//
// The first input byte picks the check: a byte above 0x7F a raw WAVE file, "w" a WAVE file in
// Base64 as the page sends it, a digit a Base64 text under a limit of that many bytes, anything
// else a Base64 text without limit.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/Base64.hpp"
#include "common/WaveHeader.hpp"

namespace {

using namespace Corvanta;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

// Standard Base64 read by the book: groups of four, padding only at the very end, and bits that
// padding leaves over must be zero, so that every byte sequence has exactly one spelling.
std::optional<std::vector<std::uint8_t>> referenceDecode(const std::string& text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t group = 0; group < text.size(); group += 4) {
        const bool last = group + 4 == text.size();
        int padding = 0;
        if (last) {
            padding = text[group + 3] == '=' ? (text[group + 2] == '=' ? 2 : 1) : 0;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text[group + static_cast<std::size_t>(i)];
            if (i >= 4 - padding) {
                value <<= 6;
                continue;
            }
            const int bits = sextet(c);
            if (bits < 0) {
                return std::nullopt;
            }
            value = (value << 6) | static_cast<std::uint32_t>(bits);
        }
        if ((padding == 1 && (value & 0xFF) != 0) || (padding == 2 && (value & 0xFFFF) != 0)) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(value >> 16));
        if (padding < 2) {
            bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        }
        if (padding < 1) {
            bytes.push_back(static_cast<std::uint8_t>(value));
        }
    }
    return bytes;
}

void checkBase64(const std::string& text, std::size_t maximumBytes) {
    const auto decoded = decodeBase64(text, maximumBytes);
    auto expected = referenceDecode(text);
    if (expected && expected->size() > maximumBytes) {
        expected.reset();
    }
    if (decoded != expected) {
        fail(decoded ? "decoded text the reference refuses, or to other bytes"
                     : "refused text the reference decodes within the limit");
    }
    if (decoded && encodeBase64(*decoded) != text) {
        fail("decoded bytes do not encode to the text they came from");
    }
}

// The output rates the mixer is opened with in practice, and the extremes.
constexpr std::array<std::uint32_t, 5> outputRates = {8000, 44100, 48000, 96000, 384000};

void checkWave(std::span<const std::uint8_t> file, std::uint32_t outputRate) {
    const PageSoundVerdict verdict = checkPageSound(file, outputRate);
    if (verdict != PageSoundVerdict::playable) {
        return;
    }
    const auto header = WaveHeader::read(file);
    if (!header) {
        fail("a playable sound has no header");
    }
    if (header->channels < 1 || header->channels > 8 || header->rate < 1 || header->rate > 384000) {
        fail("a playable sound has channels or a rate beyond the limits");
    }
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(header->channels) *
                                     static_cast<std::uint64_t>(header->bitsPerSample) / 8;
    if (frameBytes == 0 || header->frames * frameBytes > file.size()) {
        fail("a playable sound counts more frames than the file holds");
    }
    // Measured here in seconds and in bytes without the header's own arithmetic.
    const double seconds = static_cast<double>(header->frames) / header->rate;
    if (seconds > static_cast<double>(PageSoundLimits::maximumSeconds)) {
        fail("a playable sound lasts longer than the limit");
    }
    const double outputFrames = seconds * outputRate;
    const double channels = header->channels > 2 ? header->channels : 2;
    const double largest =
        std::max(static_cast<double>(header->frames) * header->channels, outputFrames * channels) *
        4;
    if (largest > static_cast<double>(PageSoundLimits::maximumDecodedBytes) ||
        file.size() > PageSoundLimits::maximumDecodedBytes) {
        fail("a playable sound decodes larger than the limit");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const char selector = static_cast<char>(data[0]);
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    const std::string text(rest.begin(), rest.end());
    if (data[0] >= 0x80) {
        for (const std::uint32_t rate : outputRates) {
            checkWave(rest, rate);
        }
    } else if (selector == 'w') {
        // A sound file the way the page sends it.
        checkBase64(text, SIZE_MAX);
        if (const auto file = decodeBase64(text)) {
            for (const std::uint32_t rate : outputRates) {
                checkWave(*file, rate);
            }
        }
    } else if (selector >= '0' && selector <= '9') {
        // A limit small enough for the text to run into.
        checkBase64(text, static_cast<std::size_t>(selector - '0'));
    } else {
        checkBase64(text, SIZE_MAX);
    }
    return 0;
}
