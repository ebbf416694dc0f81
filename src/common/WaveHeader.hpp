#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace Corvanta {

// What a sound file from the page may cost. A tiny file can describe hours of sound (a few bytes
// a second at a very low rate), and decoding converts every sample to the output format, so the
// price is read from the header before anything is decoded.
struct PageSoundLimits {
    static constexpr std::uint64_t maximumSeconds = 30;
    // Counts the file itself as well as every form its samples take while they are converted.
    static constexpr std::uint64_t maximumDecodedBytes = 16u << 20;
};

// The parts of a RIFF/WAVE file's header that fix how long it plays and how large it decodes,
// read without touching the samples.
struct WaveHeader {
    enum class Encoding { integer, floatingPoint, aLaw, muLaw };

    Encoding encoding;
    int channels;
    std::uint32_t rate;
    int bitsPerSample;
    // Whole frames actually present: a data chunk that claims more than the file holds counts
    // only what is there.
    std::uint64_t frames;

    // Only uncompressed encodings are read: their sample count follows from the byte count, so
    // no header field can make the decoder produce more than the header says.
    static std::optional<WaveHeader> read(std::span<const std::uint8_t> file);

    // How many frames the samples make at an output of `outputRate` Hz.
    std::uint64_t outputFrames(std::uint32_t outputRate) const;

    // The largest form the samples take on their way to an output of `outputRate` Hz, two
    // channels: 32-bit floats, first at the file's rate, then at the output's.
    std::uint64_t decodedBytes(std::uint32_t outputRate) const;
};

enum class PageSoundVerdict { playable, unreadable, tooLong, tooLarge };

// Whether a page's sound file may be decoded for an output of `outputRate` Hz. Anything but a
// WAV of the encodings above is unreadable here, whatever the decoder behind it would accept,
// since only these formats tell their true length up front.
PageSoundVerdict checkPageSound(std::span<const std::uint8_t> file, std::uint32_t outputRate);

}  // namespace Corvanta
