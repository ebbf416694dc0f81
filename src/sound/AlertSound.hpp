#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.hpp"
#include "platform/SoundDevice.hpp"

namespace Corvanta {

// The sounds that make alarms and events from the page audible: sound files the page supplies,
// bursts of the named alert tones and the video sound. Every operation returns at once; nothing
// waits for a sound to end.
class AlertSound {
  public:
    // The named sounds, by what they announce.
    static constexpr const char* upTone = "Glass";
    static constexpr const char* downTone = "Submarine";
    static constexpr const char* upImpulseTone = "Hero";
    static constexpr const char* downImpulseTone = "Basso";
    static constexpr const char* videoTone = "Bottle";

    static constexpr double alarmVolume = 1.0;
    static constexpr double videoVolume = 0.7;

    AlertSound(SoundDevice& device, Scheduler& scheduler);

    // Plays a complete sound file given as standard Base64 text; true when playback started.
    bool play(const std::string& wav);
    // Which way the price moved, and whether the move came as an impulse; together they choose
    // the tone and its burst.
    enum class Direction { up, down };
    enum class Strength { plain, impulse };

    // Schedules the burst of the tone for a move up or down, plain or impulse.
    void play(Direction direction, Strength strength);
    // Plays the video sound once, a little softer than the alarms.
    void playVideo();

    // Every sound started here that was not yet found finished, in the order started.
    const std::vector<std::shared_ptr<Sound>>& playing() const;

    // What lives on in the deferred plays of a burst; they hold it only weakly.
    struct State;

  private:
    std::shared_ptr<State> state;
};

}  // namespace Corvanta
