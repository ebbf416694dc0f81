#pragma once

#include <limits>

#include "platform/Clock.hpp"

namespace Corvanta {

// Decides whether the page may hand a navigation to the browser. The page and whatever it embeds
// are not trusted to start programs on the desktop: only a press or a key of the user in the
// overlay, shortly before, lets one navigation through, so a script that clicks links or opens
// windows by itself, in a loop, starts nothing.
class GestureGate {
  public:
    // How long after the user's press or key a navigation still follows from it.
    static constexpr double validity = 1.0;
    // Navigations dropped with no more than this between them belong to one burst.
    static constexpr double burstGap = 1.0;

    enum class Verdict {
        open,
        drop,
        // Dropped, and the first of its burst: worth one line in the log.
        dropAndReport,
    };

    explicit GestureGate(const Clock& clock);

    // The user pressed a mouse button or a key in the overlay.
    void userActed();
    // A navigation wants to go to the browser; a granted one uses up the act that allowed it.
    Verdict ask();

  private:
    const Clock& clock;
    double lastAct = -std::numeric_limits<double>::infinity();
    bool actUsed = true;
    double lastDrop = -std::numeric_limits<double>::infinity();
};

}  // namespace Corvanta
