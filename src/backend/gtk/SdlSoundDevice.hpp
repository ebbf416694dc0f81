#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/Environment.hpp"
#include "platform/SoundDevice.hpp"
#include "platform/SystemLog.hpp"

namespace Corvanta {

// Sounds through SDL2_mixer. SDL and the mixer are loaded and the audio output opens on first
// use; when there is no device it opens once more with SDL's dummy driver, and when that fails
// too every sound fails quietly. Libraries that cannot be loaded are logged once, and every sound
// fails quietly too.
// The output runs at outputRate Hz, signed 16-bit, two channels; every started sound gets its
// own mixer channel, so sounds started together all sound. A page sound plays once: its samples
// are freed as soon as it ends.
class SdlSoundDevice : public SoundDevice {
  public:
    static constexpr int outputRate = 48000;

    // The decoded samples of the page sounds that may be playing or on their way to play at once;
    // a page sound that would take more is refused. The longest page sound takes 5.6 MB at the
    // output's format, so a dozen of those may overlap, or a hundred sounds of a few seconds:
    // more than any run of alarms asks for, while a page that sends sounds faster than they end
    // costs no more memory than this.
    static constexpr std::uint64_t standardPlayingBytes = 64u << 20;

    // Named sounds are looked up in `soundDirectories`, the first directory holding a readable
    // sound of that name winning. A sound's name is its file name without the extension. The log,
    // when given, hears why there is no sound at all.
    explicit SdlSoundDevice(std::vector<std::filesystem::path> soundDirectories,
                            std::uint64_t maximumPlayingBytes = standardPlayingBytes,
                            SystemLog* log = nullptr);
    ~SdlSoundDevice() override;

    // The user's own sounds ($XDG_DATA_HOME/lumaro/sounds, ~/.local/share when unset), then the
    // ones shipped beside the executable (its directory's "sounds").
    static std::vector<std::filesystem::path> standardSoundDirectories(
        const Environment& environment);

    // Page sounds are checked by their header here and decoded on a thread of their own; the
    // main loop that runs the GLib default context starts them once decoded.
    std::shared_ptr<Sound> soundFromData(std::vector<std::uint8_t> data) override;
    std::shared_ptr<Sound> namedSound(const std::string& name) override;

    // Where the sound goes, once the output has been opened.
    enum class Output { notOpened, device, dummy, none };
    Output output() const;

    // The mixer that outlives this object for as long as one of its sounds does.
    struct Mixer;

  private:
    std::shared_ptr<Mixer> mixer;
};

}  // namespace Corvanta
