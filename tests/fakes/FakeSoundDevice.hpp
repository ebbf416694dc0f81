#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/Base64.hpp"
#include "platform/Clock.hpp"
#include "platform/SoundDevice.hpp"

namespace Corvanta::Fakes {

// Bytes in the form a page sends sound data in: standard Base64 with padding.
inline std::string base64(const std::vector<std::uint8_t>& bytes) {
    return encodeBase64(bytes);
}

// A sound device that plays nothing and records every start. A sound keeps playing until the test
// finishes it, so the test decides what "still playing" means at each step.
class FakeSoundDevice : public SoundDevice {
  public:
    class FakeSound : public Sound {
      public:
        FakeSound(FakeSoundDevice& device, std::string name)
            : device(device), name(std::move(name)) {}
        void setVolume(double value) override { volume = value; }
        bool play() override {
            ++starts;
            playing = device.startsSucceed;
            device.plays.push_back({name, device.now(), volume, this});
            return playing;
        }
        bool isPlaying() const override { return playing; }

        FakeSoundDevice& device;
        const std::string name;
        double volume = -1;
        int starts = 0;
        bool playing = false;
    };

    // One start: the sound's name ("data" for decoded bytes), the clock's media time then, and
    // the volume it started with.
    struct Play {
        std::string name;
        double at;
        double volume;
        const FakeSound* sound;
    };

    explicit FakeSoundDevice(const Clock* clock = nullptr) : clock(clock) {}

    // Reads only bytes that start like a RIFF/WAVE file.
    std::shared_ptr<Sound> soundFromData(std::vector<std::uint8_t> data) override {
        static constexpr std::string_view riff = "RIFF";
        ++decodeAttempts;
        if (data.size() < 12 || !std::equal(riff.begin(), riff.end(), data.begin())) {
            return nullptr;
        }
        decoded.push_back(std::move(data));
        return make("data");
    }

    std::shared_ptr<Sound> namedSound(const std::string& name) override {
        lookups.push_back(name);
        if (!knownNames.contains(name)) {
            return nullptr;
        }
        return make(name);
    }

    // Lets every sound created so far end.
    void finishAll() {
        for (const auto& weak : created) {
            if (auto sound = weak.lock()) {
                sound->playing = false;
            }
        }
    }

    std::vector<std::string> playedNames() const {
        std::vector<std::string> names;
        for (const Play& play : plays) {
            names.push_back(play.name);
        }
        return names;
    }

    std::set<std::string> knownNames{"Glass", "Submarine", "Hero", "Basso", "Bottle"};
    bool startsSucceed = true;
    std::vector<Play> plays;
    std::vector<std::string> lookups;
    std::vector<std::vector<std::uint8_t>> decoded;
    int decodeAttempts = 0;
    // Every sound ever created, weakly, to see which ones are still held by someone.
    std::vector<std::weak_ptr<FakeSound>> created;

  private:
    std::shared_ptr<FakeSound> make(const std::string& name) {
        auto sound = std::make_shared<FakeSound>(*this, name);
        created.push_back(sound);
        return sound;
    }
    double now() const { return clock != nullptr ? clock->mediaTime() : 0; }

    const Clock* clock;
};

}  // namespace Corvanta::Fakes
