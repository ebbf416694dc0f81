#include "backend/gtk/SdlSoundDevice.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakes/FakeSoundDevice.hpp"
#include "fakes/ManualScheduler.hpp"
#include "sound/AlertSound.hpp"

namespace Corvanta {
namespace {

using namespace Fakes;

// ---- The sound operations through SDL2_mixer and the sounds the build generates ----

class TemporaryDirectory {
  public:
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumaro-sound-XXXXXX");
        path = ::mkdtemp(pattern.data());
    }
    ~TemporaryDirectory() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    std::filesystem::path path;
};

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Waits in real time: SDL mixes on its own thread, the dummy driver at the pace of a real device.
// Meanwhile the main loop runs, as page sounds come back to it from their decoder.
bool waitUntil(const std::function<bool()>& done, double seconds = 5) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

const std::filesystem::path shippedSounds = LUMARO_SOUNDS_DIR;
const char* const namedSounds[] = {"Glass", "Submarine", "Hero", "Basso", "Bottle"};

struct SdlFixture : ::testing::Test {
    static void SetUpTestSuite() { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }
    TemporaryDirectory user;
    std::unique_ptr<SdlSoundDevice> device =
        std::make_unique<SdlSoundDevice>(std::vector{user.path, shippedSounds});
};

TEST_F(SdlFixture, EveryNamedSoundPlaysAsManyIndependentObjects) {
    std::vector<std::shared_ptr<Sound>> started;
    for (const char* name : namedSounds) {
        auto first = device->namedSound(name);
        auto second = device->namedSound(name);
        ASSERT_NE(first, nullptr) << name;
        ASSERT_NE(second, nullptr) << name;
        EXPECT_NE(first, second) << name;
        EXPECT_TRUE(first->play()) << name;
        EXPECT_TRUE(second->play()) << name;
        EXPECT_TRUE(first->isPlaying() && second->isPlaying()) << name;
        EXPECT_FALSE(first->play()) << name << ": already playing";
        started.push_back(first);
        started.push_back(second);
    }
    EXPECT_EQ(device->output(), SdlSoundDevice::Output::device);
    for (const char* unknown : {"glass", "Ping", "", "../sounds/Glass"}) {
        EXPECT_EQ(device->namedSound(unknown), nullptr) << unknown;
    }
    // Each generated sound is shorter than a second.
    EXPECT_TRUE(waitUntil([&] {
        return std::none_of(started.begin(), started.end(),
                            [](const auto& sound) { return sound->isPlaying(); });
    }));
}

TEST_F(SdlFixture, SoundsStartedTogetherAllGetAChannel) {
    std::vector<std::shared_ptr<Sound>> sounds;
    for (int i = 0; i < 40; ++i) {
        sounds.push_back(device->namedSound("Submarine"));
        ASSERT_TRUE(sounds.back()->play()) << i;
    }
    EXPECT_TRUE(std::all_of(sounds.begin(), sounds.end(),
                            [](const auto& sound) { return sound->isPlaying(); }));
}

TEST_F(SdlFixture, AUserSoundReplacesTheShippedOneUnlessItCannotBeRead) {
    // Three seconds of a quiet tone, far longer than any shipped sound.
    std::vector<std::uint8_t> longWav = readBytes(shippedSounds / "Glass.wav");
    const std::uint32_t samples = 3 * SdlSoundDevice::outputRate;
    longWav.resize(44);
    const std::uint32_t dataBytes = samples * 2;
    for (int i = 0; i < 4; ++i) {
        longWav[40 + i] = static_cast<std::uint8_t>(dataBytes >> (8 * i));
        longWav[4 + i] = static_cast<std::uint8_t>((dataBytes + 36) >> (8 * i));
    }
    for (std::uint32_t n = 0; n < samples; ++n) {
        const auto value = static_cast<std::int16_t>(1000 * std::sin(n * 0.05));
        longWav.push_back(static_cast<std::uint8_t>(value & 0xFF));
        longWav.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    }
    writeBytes(user.path / "Glass.flac.wav", longWav);  // another name: "Glass.flac"
    writeBytes(user.path / "Hero.wav", longWav);
    writeBytes(user.path / "Basso.wav", {1, 2, 3, 4});
    writeBytes(user.path / "Basso.ogg", {'O', 'g', 'g', 'S', 0});

    auto glass = device->namedSound("Glass");
    auto hero = device->namedSound("Hero");
    auto basso = device->namedSound("Basso");
    ASSERT_TRUE(glass && hero && basso) << "unreadable files fall back to the shipped sound";
    glass->play();
    hero->play();
    basso->play();
    EXPECT_TRUE(waitUntil([&] { return !glass->isPlaying() && !basso->isPlaying(); }));
    EXPECT_TRUE(hero->isPlaying()) << "the user's three-second Hero is still playing";
}

TEST_F(SdlFixture, PageSoundsDecodeFromMemory) {
    ManualScheduler clock;
    AlertSound sounds{*device, clock};
    const std::vector<std::uint8_t> wav = readBytes(shippedSounds / "Bottle.wav");
    EXPECT_TRUE(sounds.play(base64(wav)));
    EXPECT_FALSE(sounds.play(base64({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'})));
    EXPECT_FALSE(sounds.play(base64(std::vector<std::uint8_t>(4096, 0x55))));
    EXPECT_FALSE(sounds.play(""));
    ASSERT_EQ(sounds.playing().size(), 1u);
    // Playing from the start, though its samples reach the mixer only once decoded; then it ends.
    const auto& sound = sounds.playing()[0];
    EXPECT_TRUE(sound->isPlaying());
    EXPECT_FALSE(sound->play()) << "already playing";
    EXPECT_TRUE(waitUntil([&] { return !sound->isPlaying(); }));
}

// A WAV header with the given format and `frames` frames of a loud square wave.
std::vector<std::uint8_t> pageWav(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                                  std::uint32_t frames) {
    const std::uint32_t align = channels * bits / 8;
    const std::uint32_t dataBytes = frames * align;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(44 + dataBytes);
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    const auto tag = [&](const char* text) { bytes.insert(bytes.end(), text, text + 4); };
    tag("RIFF");
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * align, 4);
    put(align, 2);
    put(bits, 2);
    tag("data");
    put(dataBytes, 4);
    for (std::uint32_t i = 0; i < dataBytes; ++i) {
        bytes.push_back((i / align) % 2 == 0 ? 0x20 : 0xE0);
    }
    return bytes;
}

TEST_F(SdlFixture, PageSoundsBeyondTheLimitsAreNoSound) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        bool plays;
    };
    std::vector<std::uint8_t> ogg = {'O', 'g', 'g', 'S', 0, 2};
    ogg.resize(200, 0);
    const Case cases[] = {
        {"64 KB at 20 Hz: nearly an hour", pageWav(1, 20, 8, 65536), false},
        {"25 s on eight channels at 8 kHz: 38 MB once converted", pageWav(8, 8000, 8, 200000),
         false},
        {"not a WAV, whatever SDL_mixer would make of it", ogg, false},
        {"a tenth of a second at 20 kHz", pageWav(1, 20000, 16, 2000), true},
    };
    for (const Case& c : cases) {
        auto sound = device->soundFromData(c.file);
        EXPECT_EQ(sound != nullptr, c.plays) << c.what;
        if (sound != nullptr) {
            EXPECT_TRUE(sound->play()) << c.what;
            EXPECT_TRUE(waitUntil([&] { return !sound->isPlaying(); })) << c.what;
        }
    }
}

TEST_F(SdlFixture, AFloodOfPageSoundsIsCutOffWhileTheyWait) {
    // Small to copy, slow to convert: 29 s at 8 kHz become 48 kHz stereo.
    const std::vector<std::uint8_t> wav = pageWav(1, 8000, 8, 8000 * 29);
    std::vector<std::shared_ptr<Sound>> accepted;
    for (int i = 0; i < 40; ++i) {
        if (auto sound = device->soundFromData(wav)) {
            accepted.push_back(sound);
        }
    }
    EXPECT_GE(accepted.size(), 8u);
    EXPECT_LT(accepted.size(), 40u) << "the sounds waiting for the decoder are bounded";
    // Dropped before their samples arrive: what the decoder hands back then finds no one.
    accepted.clear();
    waitUntil([] { return false; }, 0.5);
}

// The bytes the allocator has handed out and not had back, on every thread.
std::int64_t bytesInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

TEST_F(SdlFixture, APageSoundHoldsItsSamplesAtTheOutputFormatAndOnlyUntilItEnds) {
    // The decoder thread and the output are up before the count starts.
    auto first = device->soundFromData(pageWav(1, 20000, 16, 2000));
    ASSERT_TRUE(first && first->play());
    ASSERT_TRUE(waitUntil([&] { return !first->isPlaying(); }));
    waitUntil([] { return false; }, 0.2);
    const std::int64_t before = bytesInUse();

    // Three seconds of 8 kHz mono: 576 kB at the output's 16-bit stereo, four times that while
    // converted.
    const double samples = 3.0 * SdlSoundDevice::outputRate * 2 * 2;
    auto sound = device->soundFromData(pageWav(1, 8000, 8, 8000 * 3));
    ASSERT_NE(sound, nullptr);
    ASSERT_TRUE(sound->play());
    ASSERT_TRUE(waitUntil([&] { return bytesInUse() - before > samples / 2; }));
    waitUntil([] { return false; }, 0.2);
    const std::int64_t playing = bytesInUse() - before;
    EXPECT_GT(playing, 0.9 * samples);
    EXPECT_LT(playing, 1.25 * samples) << "the buffer of the conversion is kept";
    EXPECT_TRUE(sound->isPlaying());

    // The object is still held, as the app's sound list holds every sound until the next one
    // starts: the samples go with only the main loop running, woken from the audio thread.
    EXPECT_TRUE(waitUntil([&] { return bytesInUse() - before < 0.1 * samples; }, 8))
        << bytesInUse() - before << " bytes still in use after the sound ended";
    EXPECT_FALSE(sound->isPlaying());
    EXPECT_FALSE(sound->play()) << "a page sound plays once";
}

// Page sounds of one second at 8 kHz, each 192 kB at the output's format, under a bound that
// holds three of them.
struct BoundedSdlFixture : SdlFixture {
    static constexpr std::uint64_t soundBytes = 1ull * SdlSoundDevice::outputRate * 2 * 2;
    BoundedSdlFixture() {
        device =
            std::make_unique<SdlSoundDevice>(std::vector{user.path, shippedSounds}, 3 * soundBytes);
    }
    std::shared_ptr<Sound> oneSecond() { return device->soundFromData(pageWav(1, 8000, 8, 8000)); }
};

TEST_F(BoundedSdlFixture, PageSoundsBeyondThePlayingBoundAreRefusedUntilOthersEnd) {
    std::vector<std::shared_ptr<Sound>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(oneSecond());
        ASSERT_NE(held.back(), nullptr) << i;
        ASSERT_TRUE(held.back()->play()) << i;
    }
    EXPECT_EQ(oneSecond(), nullptr) << "beyond the bound";
    auto named = device->namedSound("Glass");
    ASSERT_NE(named, nullptr) << "named sounds are outside the bound";
    EXPECT_TRUE(named->play());

    // A sound dropped while it plays gives its share back at once.
    held.pop_back();
    held.push_back(oneSecond());
    ASSERT_NE(held.back(), nullptr) << "the dropped sound's share is free";
    EXPECT_EQ(oneSecond(), nullptr);

    // Ended sounds give theirs back while their objects are still held.
    held.back()->play();
    ASSERT_TRUE(waitUntil([&] {
        return std::none_of(held.begin(), held.end(), [](const auto& s) { return s->isPlaying(); });
    }));
    for (int i = 0; i < 3; ++i) {
        held.push_back(oneSecond());
        EXPECT_NE(held.back(), nullptr) << i;
    }
    EXPECT_EQ(oneSecond(), nullptr);
}

TEST(SdlSoundLifetime, DeviceAndSoundMayGoWhileAPageSoundDecodes) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (int round = 0; round < 2; ++round) {
        SdlSoundDevice device({LUMARO_SOUNDS_DIR});
        auto sound = device.soundFromData(pageWav(1, 8000, 8, 8000 * 29));
        ASSERT_NE(sound, nullptr) << round;
        EXPECT_TRUE(sound->play()) << round;
        EXPECT_TRUE(sound->isPlaying()) << round;
    }
    // The decodes that were cut short or finished after their device closed are freed here.
    waitUntil([] { return false; }, 0.5);
    SdlSoundDevice device({LUMARO_SOUNDS_DIR});
    auto sound = device.soundFromData(pageWav(1, 20000, 16, 2000));
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->play());
    EXPECT_TRUE(waitUntil([&] { return !sound->isPlaying(); }));
}

TEST(SdlSoundWithoutDevice, FallsBackToTheDummyDriverAndStillPlays) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SdlSoundDevice device({LUMARO_SOUNDS_DIR});
    auto sound = device.namedSound("Bottle");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(device.output(), SdlSoundDevice::Output::dummy);
    EXPECT_TRUE(sound->play());
}

// The disk driver writes what the mixer outputs to a file: there the video sound must peak at
// seven tenths of the same sound at full volume.
TEST(SdlSoundOutput, VolumeScalesTheRealOutput) {
    TemporaryDirectory scratch;
    const auto file = scratch.path / "audio.raw";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    {
        SdlSoundDevice device({LUMARO_SOUNDS_DIR});
        for (double volume : {1.0, 0.7}) {
            auto sound = device.namedSound("Bottle");
            ASSERT_NE(sound, nullptr);
            sound->setVolume(volume);
            ASSERT_TRUE(sound->play());
            ASSERT_TRUE(waitUntil([&] { return !sound->isPlaying(); }));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(device.output(), SdlSoundDevice::Output::device);
    }
    ::unsetenv("SDL_DISKAUDIOFILE");
    const std::vector<std::uint8_t> raw = readBytes(file);
    // Signed 16-bit little-endian stereo frames; split the recording at its silences.
    std::vector<double> peaks;
    double peak = 0;
    int quiet = 0;
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        const auto sample = static_cast<std::int16_t>(raw[i] | (raw[i + 1] << 8));
        const double level = std::abs(sample / 32768.0);
        if (level > 0.001) {
            peak = std::max(peak, level);
            quiet = 0;
        } else if (peak > 0 && ++quiet > 4800) {
            peaks.push_back(peak);
            peak = 0;
        }
    }
    if (peak > 0) {
        peaks.push_back(peak);
    }
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_NEAR(peaks[0], 0.708, 0.01) << "-3 dBFS at full volume";
    EXPECT_NEAR(peaks[1] / peaks[0], 0.7, 0.01);
}

}  // namespace
}  // namespace Corvanta
