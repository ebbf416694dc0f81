#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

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
    // A sound decoded from the bytes of a complete sound file; null when they are no sound the
    // device can read.
    virtual std::shared_ptr<Sound> soundFromData(std::span<const std::uint8_t> data) = 0;
    // A new object of the named alert sound, independent of every other object of that name;
    // null when no sound has that name.
    virtual std::shared_ptr<Sound> namedSound(const std::string& name) = 0;
};

}  // namespace Corvanta
