#include "backend/gtk/SdlSoundDevice.hpp"

// SDL's own functions, never the C library's under their names when a static analyser reads this.
#define SDL_DISABLE_ANALYZE_MACROS 1
#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "backend/gtk/CallbackBarrier.hpp"
#include "backend/gtk/XdgDirectories.hpp"
#include "common/WaveHeader.hpp"
#include "common/WeakCallback.hpp"

namespace Corvanta {

namespace {

// SDL and SDL_mixer are opened when the first sound is asked for, not when the app starts: most
// sessions play none, and the mixer brings some twenty libraries with it (decoders, a synthesiser,
// clients of sound servers) that would otherwise be mapped and touched in every session. Every
// function of theirs this file calls is reached through a pointer of the same name and type,
// which the unqualified calls below find before the declarations in the libraries' headers.
decltype(&::SDL_InitSubSystem) SDL_InitSubSystem = nullptr;
decltype(&::SDL_QuitSubSystem) SDL_QuitSubSystem = nullptr;
decltype(&::SDL_RWFromConstMem) SDL_RWFromConstMem = nullptr;
decltype(&::SDL_ResetHint) SDL_ResetHint = nullptr;
decltype(&::SDL_SetHint) SDL_SetHint = nullptr;
decltype(&::SDL_SetHintWithPriority) SDL_SetHintWithPriority = nullptr;
decltype(&::SDL_getenv) SDL_getenv = nullptr;
decltype(&::SDL_realloc) SDL_realloc = nullptr;
decltype(&::Mix_AllocateChannels) Mix_AllocateChannels = nullptr;
decltype(&::Mix_ChannelFinished) Mix_ChannelFinished = nullptr;
decltype(&::Mix_CloseAudio) Mix_CloseAudio = nullptr;
decltype(&::Mix_FreeChunk) Mix_FreeChunk = nullptr;
decltype(&::Mix_HaltChannel) Mix_HaltChannel = nullptr;
decltype(&::Mix_Init) Mix_Init = nullptr;
decltype(&::Mix_LoadWAV) Mix_LoadWAV = nullptr;
decltype(&::Mix_LoadWAV_RW) Mix_LoadWAV_RW = nullptr;
decltype(&::Mix_OpenAudioDevice) Mix_OpenAudioDevice = nullptr;
decltype(&::Mix_PlayChannel) Mix_PlayChannel = nullptr;
decltype(&::Mix_Playing) Mix_Playing = nullptr;
decltype(&::Mix_Quit) Mix_Quit = nullptr;
decltype(&::Mix_Volume) Mix_Volume = nullptr;

// Points `pointer` at the library's function of that name; the first name not found is kept.
template <typename Function>
void bind(void* library, const char* symbol, Function& pointer, std::string& missing) {
    pointer = reinterpret_cast<Function>(::dlsym(library, symbol));
    if (pointer == nullptr && missing.empty()) {
        missing = symbol;
    }
}

// Opens both libraries the first time it is called; what went wrong when they cannot be used,
// or nothing. The libraries stay loaded for the rest of the process (the mixer's threads may
// still be running when a device goes), and every later call answers the same.
const std::optional<std::string>& sdlLoadFailure() {
    static const std::optional<std::string> failure = []() -> std::optional<std::string> {
        // SDL first, then the mixer, so that the one missing is the one named.
        void* sdl = nullptr;
        void* mixer = nullptr;
        for (auto [name, handle] :
             {std::pair{"libSDL2-2.0.so.0", &sdl}, std::pair{"libSDL2_mixer-2.0.so.0", &mixer}}) {
            *handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (*handle == nullptr) {
                const char* reason = ::dlerror();
                return std::string(reason != nullptr ? reason : name);
            }
        }
        std::string missing;
        bind(sdl, "SDL_InitSubSystem", SDL_InitSubSystem, missing);
        bind(sdl, "SDL_QuitSubSystem", SDL_QuitSubSystem, missing);
        bind(sdl, "SDL_RWFromConstMem", SDL_RWFromConstMem, missing);
        bind(sdl, "SDL_ResetHint", SDL_ResetHint, missing);
        bind(sdl, "SDL_SetHint", SDL_SetHint, missing);
        bind(sdl, "SDL_SetHintWithPriority", SDL_SetHintWithPriority, missing);
        bind(sdl, "SDL_getenv", SDL_getenv, missing);
        bind(sdl, "SDL_realloc", SDL_realloc, missing);
        bind(mixer, "Mix_AllocateChannels", Mix_AllocateChannels, missing);
        bind(mixer, "Mix_ChannelFinished", Mix_ChannelFinished, missing);
        bind(mixer, "Mix_CloseAudio", Mix_CloseAudio, missing);
        bind(mixer, "Mix_FreeChunk", Mix_FreeChunk, missing);
        bind(mixer, "Mix_HaltChannel", Mix_HaltChannel, missing);
        bind(mixer, "Mix_Init", Mix_Init, missing);
        bind(mixer, "Mix_LoadWAV", Mix_LoadWAV, missing);
        bind(mixer, "Mix_LoadWAV_RW", Mix_LoadWAV_RW, missing);
        bind(mixer, "Mix_OpenAudioDevice", Mix_OpenAudioDevice, missing);
        bind(mixer, "Mix_PlayChannel", Mix_PlayChannel, missing);
        bind(mixer, "Mix_Playing", Mix_Playing, missing);
        bind(mixer, "Mix_Quit", Mix_Quit, missing);
        bind(mixer, "Mix_Volume", Mix_Volume, missing);
        if (!missing.empty()) {
            return "SDL of SDL_mixer mist " + missing;
        }
        return std::nullopt;
    }();
    return failure;
}

constexpr int firstChannelCount = 16;
// Far more than bursts and page sounds ever need at once; beyond it a start fails rather than
// letting a flood of requests grow the mixer without end.
constexpr int maximumChannelCount = 256;
// About 21 ms per buffer at 48 kHz: short enough that a burst keeps its rhythm.
constexpr int bufferFrames = 1024;

using Chunk = std::shared_ptr<Mix_Chunk>;

// Where SDL looks for an output first when the user has not named a driver in SDL_AUDIODRIVER:
// the session's sound server, which is where a desktop's sound goes.
constexpr const char* soundServerDrivers = "pipewire,pulseaudio";

// ALSA reports every card it fails to find on standard error, and SDL's search for an output
// tries it on every machine without a sound server. While that search runs its reports are
// dropped, so the console holds the app's own lines; an output that cannot be opened shows as
// the dummy output instead. SDL loads ALSA itself when it tries it; this loads the same library
// only to reach its error handler, and nothing when ALSA is not installed.
class QuietAlsa {
  public:
    QuietAlsa() {
        library = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (library != nullptr) {
            setHandler =
                reinterpret_cast<SetHandler>(::dlsym(library, "snd_lib_error_set_handler"));
        }
        if (setHandler != nullptr) {
            setHandler(&ignore);
        }
    }
    ~QuietAlsa() {
        if (setHandler != nullptr) {
            setHandler(nullptr);
        }
        if (library != nullptr) {
            ::dlclose(library);
        }
    }
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

  private:
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    static void ignore(const char*, int, const char*, int, const char*, ...) {}

    void* library = nullptr;
    SetHandler setHandler = nullptr;
};

Chunk adopt(Mix_Chunk* chunk) {
    if (chunk == nullptr) {
        return nullptr;
    }
    return Chunk(chunk, Mix_FreeChunk);
}

// Page sounds waiting for the decoder beyond this many are refused: each may hold a file of up to
// the page sound limit, and a flood of them must not pile up in memory.
constexpr std::size_t maximumWaitingDecodes = 8;

// Signed 16-bit samples on two channels, as the output is opened.
constexpr std::uint64_t outputFrameBytes = 2 * 2;

// SDL_mixer reports the end of a channel on its audio thread, where neither GLib nor any sound
// may be touched: the report only counts up this counter, and the main loop, woken by it, looks
// at the channels itself. One counter serves every mixer of the process; it is never closed, as
// the audio thread may be about to write to it at any time.
int channelEndSignal() {
    static const int counter = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return counter;
}

void announceChannelEnd(int /*channel*/) {
    const std::uint64_t one = 1;
    // A counter that cannot be written is already due to be read.
    [[maybe_unused]] const ssize_t written = ::write(channelEndSignal(), &one, sizeof one);
}

// What a sound needs once its samples exist, shared with the decoder's hand-back so that a sound
// destroyed while its samples were being decoded is simply not started.
struct Playback {
    Chunk chunk;
    enum class Decoding { none, pending, failed } decoding = Decoding::none;
    bool startWhenDecoded = false;
    double volume = 1.0;
    int channel = -1;
    // A page sound's share of the bound on playing samples, held from its acceptance until its
    // samples are freed; named sounds share theirs and hold none.
    std::uint64_t reservedBytes = 0;
};

// One page sound for the decoder thread: the file in, the decoded samples out.
struct DecodeJob {
    std::vector<std::uint8_t> file;
    Chunk chunk;
    std::weak_ptr<Playback> playback;
    std::weak_ptr<SdlSoundDevice::Mixer> mixer;
};

// Decodes page sounds one after another on a thread of its own and hands each result back to the
// main loop. Converting even a short sound to the output rate takes longer than a frame.
class Decoder {
  public:
    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Waits for the sound being decoded, if any, and drops the ones still waiting.
    ~Decoder() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            waiting.clear();
        }
        wake.notify_all();
        if (thread.joinable()) {
            thread.join();
        }
    }

    // False when too many sounds are already waiting.
    bool submit(std::shared_ptr<DecodeJob> job) {
        {
            std::lock_guard lock(mutex);
            if (waiting.size() >= maximumWaitingDecodes) {
                return false;
            }
            if (!thread.joinable()) {
                // Called from the page's messages: a thread that cannot start means no sound,
                // never an exception into the main loop.
                try {
                    thread = std::thread([this] { run(); });
                } catch (const std::system_error&) {
                    return false;
                }
            }
            waiting.push_back(std::move(job));
        }
        wake.notify_one();
        return true;
    }

  private:
    void run() {
        for (;;) {
            std::shared_ptr<DecodeJob> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !waiting.empty(); });
                if (stopping) {
                    return;
                }
                job = std::move(waiting.front());
                waiting.pop_front();
            }
            decode(*job);
            // The chunk is freed on the main loop in every case, where the mixer's other chunks
            // are freed too.
            g_idle_add_full(G_PRIORITY_DEFAULT, &Decoder::deliver,
                            new std::shared_ptr<DecodeJob>(std::move(job)), &Decoder::release);
        }
    }

    static void decode(DecodeJob& job) {
        if (SDL_RWops* source =
                SDL_RWFromConstMem(job.file.data(), static_cast<int>(job.file.size()))) {
            job.chunk = adopt(Mix_LoadWAV_RW(source, /*freesrc=*/1));
        }
        job.file = {};
        if (job.chunk != nullptr) {
            fitToSamples(*job.chunk);
        }
    }

    // SDL_mixer keeps the buffer a sound was converted in, sized for every step of the conversion
    // (floats, more channels, a higher rate): two to seven times what the samples need at the
    // output's format. A sound keeps only what it plays.
    static void fitToSamples(Mix_Chunk& chunk) {
        if (chunk.allocated == 0 || chunk.alen == 0) {
            return;
        }
        if (void* fitted = SDL_realloc(chunk.abuf, chunk.alen)) {
            chunk.abuf = static_cast<Uint8*>(fitted);
        }
    }

    static gboolean deliver(gpointer data);
    static void release(gpointer data) { delete static_cast<std::shared_ptr<DecodeJob>*>(data); }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<DecodeJob>> waiting;
    bool stopping = false;
    std::thread thread;
};

}  // namespace

struct SdlSoundDevice::Mixer : std::enable_shared_from_this<Mixer> {
    Mixer(std::vector<std::filesystem::path> directories, std::uint64_t maximumPlayingBytes,
          SystemLog* log)
        : directories(std::move(directories)), maximumPlayingBytes(maximumPlayingBytes), log(log) {}

    ~Mixer() {
        if (endWatch != 0) {
            g_source_remove(endWatch);
        }
        // No decode may run while the output closes under it.
        decoder.reset();
        named.clear();
        if (output == Output::device || output == Output::dummy) {
            Mix_CloseAudio();
            Mix_Quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        // The fallback was this mixer's; another one starts by looking for a device again.
        if (output == Output::dummy || (output == Output::none && !sdlLoadFailure())) {
            SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        }
    }

    // Opens the output the first time it is needed, and only ever tries once (plus the dummy).
    bool ready() {
        if (output == Output::notOpened && sdlLoadFailure()) {
            output = Output::none;
            if (log != nullptr) {
                log->log("geen geluid: SDL niet te laden (" + *sdlLoadFailure() + ")");
            }
        }
        if (output == Output::notOpened) {
            // The GTK main loop owns SIGINT and SIGTERM.
            SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
            if (openDevice()) {
                output = Output::device;
            } else {
                SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
                output = open() ? Output::dummy : Output::none;
            }
            if (output != Output::none) {
                watchChannelEnds();
            }
        }
        return output == Output::device || output == Output::dummy;
    }

    // The user's driver when SDL_AUDIODRIVER names one; otherwise the session's sound server,
    // then whatever else SDL finds.
    static bool openDevice() {
        const QuietAlsa quiet;
        if (const char* chosen = SDL_getenv(SDL_HINT_AUDIODRIVER);
            chosen != nullptr && chosen[0] != '\0') {
            return open();
        }
        SDL_SetHint(SDL_HINT_AUDIODRIVER, soundServerDrivers);
        const bool opened = open();
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        return opened || open();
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

    // Has the main loop told when a sound ends, so that its samples go at once. Should there be
    // no counter, ended sounds are still found whenever another sound arrives.
    void watchChannelEnds() {
        const int counter = channelEndSignal();
        if (counter < 0) {
            return;
        }
        Mix_ChannelFinished(&announceChannelEnd);
        endWatch =
            g_unix_fd_add_full(G_PRIORITY_DEFAULT, counter, G_IO_IN, &Mixer::channelsEnded,
                               WeakBox<Mixer>::hold(weak_from_this()), &WeakBox<Mixer>::release);
    }

    // Every mixer's watch sees the same wake-up, so each looks at its own channels even when
    // another has already emptied the counter.
    static gboolean channelsEnded(gint counter, GIOCondition, gpointer data) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(counter, &count, sizeof count);
        if (auto mixer = WeakBox<Mixer>::lock(data)) {
            guardCallback("einde van een geluid", [&mixer] { mixer->retireEnded(); });
        }
        return G_SOURCE_CONTINUE;
    }

    // Takes a page sound's share of the bound; false when it would go beyond it.
    bool reserve(Playback& playback, std::uint64_t bytes) {
        if (bytes > maximumPlayingBytes - playingBytes) {
            return false;
        }
        playingBytes += bytes;
        playback.reservedBytes = bytes;
        return true;
    }

    // Frees a page sound's samples and gives back its share of the bound. A named sound keeps
    // its samples, which every object of its name shares.
    void release(Playback& playback) {
        if (playback.reservedBytes == 0) {
            return;
        }
        playingBytes -= playback.reservedBytes;
        playback.reservedBytes = 0;
        playback.chunk.reset();
    }

    // Every channel whose sound has ended is no longer that sound's, and a page sound's samples
    // go with it.
    void retireEnded() {
        for (auto owner = channelOwners.begin(); owner != channelOwners.end();) {
            if (Mix_Playing(owner->first) != 0) {
                ++owner;
                continue;
            }
            release(*owner->second);
            owner = channelOwners.erase(owner);
        }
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

    // Starts a sound's samples on a free channel; false when it has none (a page sound plays
    // once), when no channel is free or when the mixer refuses.
    bool start(Playback& playback) {
        if (playback.chunk == nullptr) {
            return false;
        }
        // The channel about to be taken may still count as an ended sound's.
        retireEnded();
        const int free = freeChannel();
        if (free < 0) {
            return false;
        }
        // The volume goes on before the sound starts, so its first samples are already right.
        Mix_Volume(free, volumeOf(playback));
        if (Mix_PlayChannel(free, playback.chunk.get(), 0) < 0) {
            return false;
        }
        playback.channel = free;
        channelOwners[free] = &playback;
        return true;
    }

    bool ownsChannel(const Playback& playback) const {
        if (playback.channel < 0) {
            return false;
        }
        const auto owner = channelOwners.find(playback.channel);
        return owner != channelOwners.end() && owner->second == &playback;
    }

    static int volumeOf(const Playback& playback) {
        return static_cast<int>(std::lround(playback.volume * MIX_MAX_VOLUME));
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
    const std::uint64_t maximumPlayingBytes;
    SystemLog* log;
    // The shares of the page sounds accepted and not yet released.
    std::uint64_t playingBytes = 0;
    Output output = Output::notOpened;
    guint endWatch = 0;
    // Each named sound is read once; the misses are kept too, so an unknown name costs no disk
    // access the next time.
    std::map<std::string, Chunk> named;
    // Which sound a channel was last given to: a channel is reused once its sound has finished,
    // and the earlier sound must then no longer count it as its own.
    std::map<int, Playback*> channelOwners;
    std::unique_ptr<Decoder> decoder = std::make_unique<Decoder>();
};

namespace {

class SdlSound : public Sound {
  public:
    SdlSound(std::shared_ptr<SdlSoundDevice::Mixer> mixer, std::shared_ptr<Playback> playback)
        : mixer(std::move(mixer)), playback(std::move(playback)) {}

    ~SdlSound() override {
        // Never leave the mixer reading samples that are about to be freed.
        if (mixer->ownsChannel(*playback)) {
            Mix_HaltChannel(playback->channel);
            mixer->channelOwners.erase(playback->channel);
        }
        mixer->release(*playback);
    }

    void setVolume(double value) override {
        playback->volume = std::clamp(value, 0.0, 1.0);
        if (mixer->ownsChannel(*playback)) {
            Mix_Volume(playback->channel, SdlSoundDevice::Mixer::volumeOf(*playback));
        }
    }

    bool play() override {
        if (isPlaying()) {
            return false;
        }
        switch (playback->decoding) {
            case Playback::Decoding::pending:
                playback->startWhenDecoded = true;
                return true;
            case Playback::Decoding::failed:
                return false;
            case Playback::Decoding::none:
                break;
        }
        return mixer->start(*playback);
    }

    bool isPlaying() const override {
        if (playback->decoding == Playback::Decoding::pending) {
            return playback->startWhenDecoded;
        }
        return mixer->ownsChannel(*playback) && Mix_Playing(playback->channel) != 0;
    }

  private:
    std::shared_ptr<SdlSoundDevice::Mixer> mixer;
    std::shared_ptr<Playback> playback;
};

gboolean Decoder::deliver(gpointer data) {
    // A sound that cannot be started simply stays silent.
    guardCallback("start van een geluid", [data] {
        DecodeJob& job = **static_cast<std::shared_ptr<DecodeJob>*>(data);
        auto playback = job.playback.lock();
        auto mixer = job.mixer.lock();
        if (playback == nullptr || mixer == nullptr) {
            return;
        }
        playback->chunk = std::move(job.chunk);
        if (playback->chunk == nullptr) {
            playback->decoding = Playback::Decoding::failed;
            mixer->release(*playback);
            return;
        }
        playback->decoding = Playback::Decoding::none;
        // A sound that finds no free channel once decoded has missed its moment: it gives its
        // samples up at once rather than hold them unheard until it is dropped.
        if (playback->startWhenDecoded && !mixer->start(*playback)) {
            mixer->release(*playback);
        }
    });
    return G_SOURCE_REMOVE;
}

}  // namespace

SdlSoundDevice::SdlSoundDevice(std::vector<std::filesystem::path> soundDirectories,
                               std::uint64_t maximumPlayingBytes, SystemLog* log)
    : mixer(std::make_shared<Mixer>(std::move(soundDirectories), maximumPlayingBytes, log)) {}

SdlSoundDevice::~SdlSoundDevice() = default;

std::vector<std::filesystem::path> SdlSoundDevice::standardSoundDirectories(
    const Environment& environment) {
    std::vector<std::filesystem::path> directories{dataHome(environment) / "lumaro" / "sounds"};
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // Beside the binary in the build tree; under the prefix's share/ once installed.
        directories.push_back(executable.parent_path() / "sounds");
        directories.push_back(executable.parent_path().parent_path() / "share" / "lumaro" /
                              "sounds");
    }
    return directories;
}

std::shared_ptr<Sound> SdlSoundDevice::soundFromData(std::vector<std::uint8_t> data) {
    // Only a header that vouches for the whole file reaches the decoder: SDL_mixer decodes any
    // format it knows completely into memory, however long it plays.
    if (checkPageSound(data, outputRate) != PageSoundVerdict::playable || !mixer->ready()) {
        return nullptr;
    }
    // What the sound holds while it plays, or its file while it waits, whichever is more; both
    // follow from the header checked above.
    const std::uint64_t bytes = std::max<std::uint64_t>(
        data.size(), WaveHeader::read(data)->outputFrames(outputRate) * outputFrameBytes);
    auto playback = std::make_shared<Playback>();
    playback->decoding = Playback::Decoding::pending;
    // Sounds that ended since the last look give back their share before this one asks.
    mixer->retireEnded();
    if (!mixer->reserve(*playback, bytes)) {
        return nullptr;
    }
    auto job = std::make_shared<DecodeJob>(DecodeJob{std::move(data), nullptr, playback, mixer});
    if (!mixer->decoder->submit(std::move(job))) {
        mixer->release(*playback);
        return nullptr;
    }
    return std::make_shared<SdlSound>(mixer, std::move(playback));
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
    auto playback = std::make_shared<Playback>();
    playback->chunk = found->second;
    return std::make_shared<SdlSound>(mixer, std::move(playback));
}

SdlSoundDevice::Output SdlSoundDevice::output() const {
    return mixer->output;
}

}  // namespace Corvanta
