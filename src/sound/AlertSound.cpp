#include "sound/AlertSound.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "common/Base64.hpp"
#include "common/WaveHeader.hpp"

namespace Corvanta {

struct AlertSound::State {
    SoundDevice& device;
    Scheduler& scheduler;
    std::vector<std::shared_ptr<Sound>> playing;

    // A sound leaves the list only once it is found finished, so that nothing still audible is
    // destroyed under the device.
    void prune() {
        std::erase_if(playing,
                      [](const std::shared_ptr<Sound>& sound) { return !sound->isPlaying(); });
    }

    // A sound that fails to start stays listed until the next pruning, like any other.
    bool start(std::shared_ptr<Sound> sound, double volume) {
        sound->setVolume(volume);
        Sound& started = *sound;
        playing.push_back(std::move(sound));
        return started.play();
    }
};

namespace {

struct Burst {
    const char* tone;
    int plays;
    double spacing;
};

Burst burstFor(AlertSound::Direction direction, AlertSound::Strength strength) {
    const bool up = direction == AlertSound::Direction::up;
    if (strength == AlertSound::Strength::impulse) {
        return {up ? AlertSound::upImpulseTone : AlertSound::downImpulseTone, 2, 0.9};
    }
    return {up ? AlertSound::upTone : AlertSound::downTone, 3, 0.35};
}

}  // namespace

AlertSound::AlertSound(SoundDevice& device, Scheduler& scheduler)
    : state(std::make_shared<State>(State{device, scheduler, {}})) {
    // libsodium asks for this before any use; it is idempotent. Should it ever fail, no page
    // sound decodes and every alarm falls back to its tone burst.
    [[maybe_unused]] const int initialised = sodium_init();
}

const std::vector<std::shared_ptr<Sound>>& AlertSound::playing() const {
    return state->playing;
}

bool AlertSound::play(const std::string& wav) {
    // A file larger than a page sound may be is refused before any work proportional to it.
    auto bytes = decodeBase64(wav, PageSoundLimits::maximumDecodedBytes);
    if (!bytes) {
        return false;
    }
    auto sound = state->device.soundFromData(std::move(*bytes));
    if (sound == nullptr) {
        return false;
    }
    state->prune();
    return state->start(std::move(sound), alarmVolume);
}

void AlertSound::play(Direction direction, Strength strength) {
    const Burst burst = burstFor(direction, strength);
    state->prune();
    std::weak_ptr<State> weak = state;
    // All plays are scheduled now, each at its own offset, so that a late play never pushes the
    // ones after it; even the first is deferred and sounds only after the caller has returned.
    for (int k = 0; k < burst.plays; ++k) {
        state->scheduler.after(k * burst.spacing, [weak, tone = burst.tone] {
            auto alive = weak.lock();
            if (!alive) {
                return;
            }
            // A new object per play: the plays of a burst overlap and must not cut each other off.
            if (auto sound = alive->device.namedSound(tone)) {
                alive->start(std::move(sound), alarmVolume);
            }
        });
    }
}

void AlertSound::playVideo() {
    state->prune();
    if (auto sound = state->device.namedSound(videoTone)) {
        state->start(std::move(sound), videoVolume);
    }
}

}  // namespace Corvanta
