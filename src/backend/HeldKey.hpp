#pragma once

#include <cstdint>
#include <optional>

namespace Corvanta {

// Tells the first press of a held key from the presses its auto-repeat adds. A server that
// reports repeats detectably sends further presses without releases in between; one that does
// not sends a release and a press with the same timestamp for each repeat.
class HeldKey {
  public:
    // A press of the key at server time `time`: true when it starts a new hold.
    bool press(std::uint64_t time);
    // The key went up at server time `time`.
    void release(std::uint64_t time);
    // Forgets the key, as when it is no longer watched: the next press starts a hold.
    void reset();

  private:
    bool down = false;
    std::optional<std::uint64_t> lastRelease;
};

}  // namespace Corvanta
