#pragma once

#include <functional>
#include <limits>
#include <memory>

#include "platform/Clock.hpp"

namespace Corvanta {

// Tells a press on our own item in the desktop's panel apart from a press on the rest of the
// panel. The panel is another process, so its presses look like presses outside the application;
// the item learns of its use only afterwards, when the panel calls it (a click, the menu opening,
// an entry chosen). A press on the panel is therefore held for a moment and reported only when
// the item was not used around it.
class PanelPressGate {
  public:
    // How long a press on the panel waits for the item's call, and how long after a call a press
    // still counts as part of it (the two arrive on different connections, in either order).
    static constexpr double wait = 0.6;

    PanelPressGate(Clock& clock, Scheduler& scheduler);

    // A press on the panel or on a menu it shows: `report` runs after the wait, with the time of
    // the press, unless the item was used meanwhile or just before.
    void pressOnPanel(std::function<void(double pressedAt)> report);
    // The item was used: the panel called it or its menu, or the application was started again
    // (a launcher in a dock is pressed before the new start reaches the running one).
    void itemUsed();

  private:
    Clock& clock;
    Scheduler& scheduler;
    // Shared with the held presses, which may outlive the gate on the loop.
    std::shared_ptr<double> lastUse =
        std::make_shared<double>(-std::numeric_limits<double>::infinity());
};

}  // namespace Corvanta
