#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Corvanta {

// One playable sound. Every object plays on its own, so several of the same sound can overlap.
class Sound {
  public:
    virtual ~Sound() = default;
    // 0 is silent and 1 is the sound as recorded; it applies to this object only.
    virtual void setVolume(double volume) = 0;
    // Starts playing without waiting for the end; false when it could not start (it is already
    // playing, or the device has no room or no output).
    virtual bool play() = 0;
    virtual bool isPlaying() const = 0;
};

// The audio output and the alert sounds known by name.
class SoundDevice {
  public:
    virtual ~SoundDevice() = default;
    // A sound from the bytes of a complete sound file; null when they are no sound the device
    // can read, or one that would play too long or take too much memory, alone or beside the
    // sounds from data still playing. The decision is made at once, from the file's header; the
    // samples may be decoded later, away from the caller, in which case the sound counts as
    // playing from its start on and sounds once decoded. Such a sound plays once: its samples
    // are freed when it ends.
    virtual std::shared_ptr<Sound> soundFromData(std::vector<std::uint8_t> data) = 0;
    // A new object of the named alert sound, independent of every other object of that name;
    // null when no sound has that name.
    virtual std::shared_ptr<Sound> namedSound(const std::string& name) = 0;
};

}  // namespace Corvanta
