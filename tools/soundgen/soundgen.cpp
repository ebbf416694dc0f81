// Writes the five named alert sounds the application ships, as 48 kHz 16-bit mono WAV files:
//   soundgen <directory>
// Everything is computed, nothing is downloaded, and the output is the same on every run.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int sampleRate = 48000;
// -3 dBFS: loud enough to be heard over music, with room left for two overlapping plays.
const double peakLevel = std::pow(10.0, -3.0 / 20.0);

using Samples = std::vector<double>;

struct Partial {
    double ratio;      // of the note's frequency
    double amplitude;  // relative to the first partial
    double decay;      // time constant in seconds
};

struct Note {
    double start;   // seconds
    double length;  // seconds until the note is cut with a short fade
    double from;    // frequency at the start, Hz
    double to;      // frequency at the end, Hz (a glide when it differs)
    double glide;   // seconds the glide takes
    double attack;  // seconds of the rise
    std::vector<Partial> partials;
    double level = 1;
};

// Adds a note whose frequency glides exponentially from `from` to `to`, each partial decaying on
// its own; the phase is integrated so that the glide never jumps.
void addNote(Samples& out, const Note& note) {
    const std::size_t first = static_cast<std::size_t>(note.start * sampleRate);
    const std::size_t count = static_cast<std::size_t>(note.length * sampleRate);
    const double release = std::min(0.02, note.length / 4);
    std::vector<double> phases(note.partials.size(), 0.0);
    for (std::size_t i = 0; i < count && first + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const double progress = note.glide > 0 ? std::min(1.0, t / note.glide) : 1.0;
        const double frequency = note.from * std::pow(note.to / note.from, progress);
        // A raised-cosine rise starts and ends with zero slope, so a note's attack adds no click.
        double rise =
            t < note.attack ? 0.5 - 0.5 * std::cos(std::numbers::pi * t / note.attack) : 1.0;
        const double left = note.length - t;
        if (left < release) {
            rise *= 0.5 - 0.5 * std::cos(std::numbers::pi * left / release);
        }
        double value = 0;
        for (std::size_t p = 0; p < note.partials.size(); ++p) {
            const Partial& partial = note.partials[p];
            phases[p] += 2 * std::numbers::pi * frequency * partial.ratio / sampleRate;
            value += partial.amplitude * std::exp(-t / partial.decay) * std::sin(phases[p]);
        }
        out[first + i] += note.level * rise * value;
    }
}

// A quieter copy, later: the room a sonar ping rings in.
void addEcho(Samples& out, double delay, double gain) {
    const std::size_t offset = static_cast<std::size_t>(delay * sampleRate);
    for (std::size_t i = out.size(); i-- > offset;) {
        out[i] += gain * out[i - offset];
    }
}

// Peak at -3 dBFS, then raised-cosine fades at both ends, so the first and last samples are
// silent and nothing clicks when a sound starts or is cut off.
void finish(Samples& out) {
    double peak = 0;
    for (double v : out) {
        peak = std::max(peak, std::abs(v));
    }
    if (peak > 0) {
        for (double& v : out) {
            v *= peakLevel / peak;
        }
    }
    const std::size_t fadeIn = sampleRate * 2 / 1000;
    const std::size_t fadeOut = sampleRate * 15 / 1000;
    for (std::size_t i = 0; i < fadeIn && i < out.size(); ++i) {
        out[i] *= 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / fadeIn);
    }
    for (std::size_t i = 0; i < fadeOut && i < out.size(); ++i) {
        out[out.size() - 1 - i] *=
            0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / fadeOut);
    }
}

Samples silence(double seconds) {
    return Samples(static_cast<std::size_t>(seconds * sampleRate), 0.0);
}

// A struck glass bell: a bright fundamental with the slightly stretched overtones of a bar.
std::vector<Partial> bell() {
    return {{1.0, 1.0, 0.16}, {2.01, 0.45, 0.09}, {3.02, 0.22, 0.06}, {5.4, 0.08, 0.03}};
}

// Upward move: two bell strokes a fifth apart, the second higher.
Samples glass() {
    Samples out = silence(0.45);
    addNote(out, {0.0, 0.45, 1318.5, 1318.5, 0, 0.002, bell(), 0.8});
    addNote(out, {0.06, 0.39, 1975.5, 1975.5, 0, 0.002, bell(), 1.0});
    finish(out);
    return out;
}

// Downward move: a low, pure ping that sags a little in pitch and rings on in its echo.
Samples submarine() {
    Samples out = silence(0.7);
    addNote(out, {0.0, 0.7, 440.0, 415.3, 0.5, 0.012, {{1.0, 1.0, 0.14}, {2.0, 0.12, 0.06}}});
    addEcho(out, 0.15, 0.35);
    finish(out);
    return out;
}

// A brass-like tone with all harmonics, so it cuts through: the impulse alarms.
std::vector<Partial> brass(double decay) {
    return {{1, 1.0, decay},        {2, 0.55, decay},       {3, 0.38, decay * 0.8},
            {4, 0.25, decay * 0.6}, {5, 0.16, decay * 0.5}, {6, 0.1, decay * 0.4}};
}

// Upward impulse: a quick rising pair, the second note a fourth higher and held longer.
Samples hero() {
    Samples out = silence(0.5);
    addNote(out, {0.0, 0.14, 880.0, 880.0, 0, 0.006, brass(0.35)});
    addNote(out, {0.16, 0.34, 1174.7, 1174.7, 0, 0.006, brass(0.3)});
    finish(out);
    return out;
}

// Odd harmonics only: a hollow, buzzing square-like tone for the falling impulse alarm.
std::vector<Partial> buzz(double decay) {
    return {{1, 1.0, decay}, {3, 0.33, decay}, {5, 0.2, decay * 0.8}, {7, 0.14, decay * 0.6}};
}

// Downward impulse: two low notes a fourth apart, falling, each sagging slightly.
Samples basso() {
    Samples out = silence(0.55);
    addNote(out, {0.0, 0.2, 233.1, 226.0, 0.2, 0.008, buzz(0.2)});
    addNote(out, {0.24, 0.31, 174.6, 168.0, 0.3, 0.008, buzz(0.2)});
    finish(out);
    return out;
}

// Video: a soft bubble pop, a short sine that swoops up and dies away at once.
Samples bottle() {
    Samples out = silence(0.16);
    addNote(out, {0.0, 0.16, 380.0, 950.0, 0.05, 0.004, {{1.0, 1.0, 0.035}, {2.0, 0.08, 0.02}}});
    finish(out);
    return out;
}

void put16(std::ofstream& file, std::uint16_t value) {
    const char bytes[] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    file.write(bytes, 2);
}

void put32(std::ofstream& file, std::uint32_t value) {
    put16(file, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(file, static_cast<std::uint16_t>(value >> 16));
}

bool writeWav(const std::filesystem::path& path, const Samples& samples) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    file.write("RIFF", 4);
    put32(file, 36 + dataBytes);
    file.write("WAVEfmt ", 8);
    put32(file, 16);
    put16(file, 1);  // PCM
    put16(file, 1);  // mono
    put32(file, sampleRate);
    put32(file, sampleRate * 2);
    put16(file, 2);
    put16(file, 16);
    file.write("data", 4);
    put32(file, dataBytes);
    for (double v : samples) {
        const long quantized = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
        put16(file, static_cast<std::uint16_t>(static_cast<std::int16_t>(quantized)));
    }
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path directory = argv[1];
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    const struct {
        const char* name;
        Samples (*make)();
    } sounds[] = {
        {"Glass", glass}, {"Submarine", submarine}, {"Hero", hero},
        {"Basso", basso}, {"Bottle", bottle},
    };
    for (const auto& sound : sounds) {
        const auto path = directory / (std::string(sound.name) + ".wav");
        if (!writeWav(path, sound.make())) {
            std::fprintf(stderr, "soundgen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
