#include "platform/gtk/SdlSoundDevice.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <system_error>

namespace Corvanta {

namespace {

constexpr int firstChannelCount = 16;
// Far more than bursts and page sounds ever need at once; beyond it a start fails rather than
// letting a flood of requests grow the mixer without end.
constexpr int maximumChannelCount = 256;
// About 21 ms per buffer at 48 kHz: short enough that a burst keeps its rhythm.
constexpr int bufferFrames = 1024;

using Chunk = std::shared_ptr<Mix_Chunk>;

Chunk adopt(Mix_Chunk* chunk) {
    if (chunk == nullptr) {
        return nullptr;
    }
    return Chunk(chunk, Mix_FreeChunk);
}

}  // namespace

struct SdlSoundDevice::Mixer {
    explicit Mixer(std::vector<std::filesystem::path> directories)
        : directories(std::move(directories)) {}

    ~Mixer() {
        named.clear();
        if (output == Output::device || output == Output::dummy) {
            Mix_CloseAudio();
            Mix_Quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        // The fallback was this mixer's; another one starts by looking for a device again.
        if (output != Output::notOpened && output != Output::device) {
            SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        }
    }

    // Opens the output the first time it is needed, and only ever tries once (plus the dummy).
    bool ready() {
        if (output == Output::notOpened) {
            // The GTK main loop owns SIGINT and SIGTERM.
            SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
            if (open()) {
                output = Output::device;
            } else {
                SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
                output = open() ? Output::dummy : Output::none;
            }
        }
        return output == Output::device || output == Output::dummy;
    }

    static bool open() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            return false;
        }
        if (Mix_OpenAudioDevice(outputRate, AUDIO_S16SYS, 2, bufferFrames, nullptr, 0) != 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        // Page sounds may come in any of these; the decoders are loaded once, up front.
        Mix_Init(MIX_INIT_OGG | MIX_INIT_FLAC | MIX_INIT_MP3 | MIX_INIT_OPUS);
        Mix_AllocateChannels(firstChannelCount);
        return true;
    }

    // A channel that plays nothing now, the mixer grown when all are busy; -1 when full.
    int freeChannel() {
        for (;;) {
            const int count = Mix_AllocateChannels(-1);
            for (int channel = 0; channel < count; ++channel) {
                if (Mix_Playing(channel) == 0) {
                    return channel;
                }
            }
            if (count >= maximumChannelCount) {
                return -1;
            }
            Mix_AllocateChannels(std::min(count * 2, maximumChannelCount));
        }
    }

    Chunk loadNamed(const std::string& name) {
        for (const auto& directory : directories) {
            std::error_code error;
            std::vector<std::filesystem::path> candidates;
            for (std::filesystem::directory_iterator entry(directory, error), end;
                 !error && entry != end; entry.increment(error)) {
                std::error_code kindError;
                if (entry->path().stem() == name && entry->is_regular_file(kindError)) {
                    candidates.push_back(entry->path());
                }
            }
            // Several formats of one name: a stable choice, and an unreadable one is passed by.
            std::sort(candidates.begin(), candidates.end());
            for (const auto& candidate : candidates) {
                if (Chunk chunk = adopt(Mix_LoadWAV(candidate.c_str()))) {
                    return chunk;
                }
            }
        }
        return nullptr;
    }

    std::vector<std::filesystem::path> directories;
    Output output = Output::notOpened;
    // Each named sound is read once; the misses are kept too, so an unknown name costs no disk
    // access the next time.
    std::map<std::string, Chunk> named;
    // Which sound a channel was last given to: a channel is reused once its sound has finished,
    // and the earlier sound must then no longer count it as its own.
    std::map<int, const void*> channelOwners;
};

namespace {

class SdlSound : public Sound {
  public:
    SdlSound(std::shared_ptr<SdlSoundDevice::Mixer> mixer, Chunk chunk)
        : mixer(std::move(mixer)), chunk(std::move(chunk)) {}

    ~SdlSound() override {
        // Never leave the mixer reading samples that are about to be freed.
        if (ownsChannel()) {
            Mix_HaltChannel(channel);
            mixer->channelOwners.erase(channel);
        }
    }

    void setVolume(double value) override {
        volume = std::clamp(value, 0.0, 1.0);
        if (ownsChannel()) {
            Mix_Volume(channel, mixerVolume());
        }
    }

    bool play() override {
        if (isPlaying()) {
            return false;
        }
        const int free = mixer->freeChannel();
        if (free < 0) {
            return false;
        }
        // The volume goes on before the sound starts, so its first samples are already right.
        Mix_Volume(free, mixerVolume());
        if (Mix_PlayChannel(free, chunk.get(), 0) < 0) {
            return false;
        }
        channel = free;
        mixer->channelOwners[channel] = this;
        return true;
    }

    bool isPlaying() const override { return ownsChannel() && Mix_Playing(channel) != 0; }

  private:
    bool ownsChannel() const {
        if (channel < 0) {
            return false;
        }
        const auto owner = mixer->channelOwners.find(channel);
        return owner != mixer->channelOwners.end() && owner->second == this;
    }

    int mixerVolume() const { return static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)); }

    std::shared_ptr<SdlSoundDevice::Mixer> mixer;
    Chunk chunk;
    double volume = 1.0;
    int channel = -1;
};

}  // namespace

SdlSoundDevice::SdlSoundDevice(std::vector<std::filesystem::path> soundDirectories)
    : mixer(std::make_shared<Mixer>(std::move(soundDirectories))) {}

SdlSoundDevice::~SdlSoundDevice() = default;

std::vector<std::filesystem::path> SdlSoundDevice::standardSoundDirectories() {
    std::vector<std::filesystem::path> directories;
    // Relative values are invalid by the XDG rules and ignored, as for the settings file.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        directories.push_back(std::filesystem::path(dataHome) / "lumaro" / "sounds");
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        directories.push_back(std::filesystem::path(home) / ".local" / "share" / "lumaro" /
                              "sounds");
    }
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        directories.push_back(executable.parent_path() / "sounds");
    }
    return directories;
}

std::shared_ptr<Sound> SdlSoundDevice::soundFromData(std::span<const std::uint8_t> data) {
    if (data.empty() || data.size() > static_cast<std::size_t>(INT32_MAX) || !mixer->ready()) {
        return nullptr;
    }
    SDL_RWops* source = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
    if (source == nullptr) {
        return nullptr;
    }
    // Decoded whole into the output format, so the bytes need not outlive this call.
    Chunk chunk = adopt(Mix_LoadWAV_RW(source, /*freesrc=*/1));
    if (chunk == nullptr) {
        return nullptr;
    }
    return std::make_shared<SdlSound>(mixer, std::move(chunk));
}

std::shared_ptr<Sound> SdlSoundDevice::namedSound(const std::string& name) {
    if (!mixer->ready()) {
        return nullptr;
    }
    auto found = mixer->named.find(name);
    if (found == mixer->named.end()) {
        found = mixer->named.emplace(name, mixer->loadNamed(name)).first;
    }
    if (found->second == nullptr) {
        return nullptr;
    }
    // The decoded samples are shared and never change; what makes each object its own sound is
    // its own channel and volume.
    return std::make_shared<SdlSound>(mixer, found->second);
}

SdlSoundDevice::Output SdlSoundDevice::output() const {
    return mixer->output;
}

}  // namespace Corvanta
