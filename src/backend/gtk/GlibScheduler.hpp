#pragma once

#include "platform/Clock.hpp"

namespace Corvanta {

// Time and delayed work on the GLib main loop of the main thread.
class GlibScheduler : public Clock, public Scheduler {
  public:
    double mediaTime() const override;
    TaskHandle after(double seconds, std::function<void()> task) override;
    TaskHandle every(double interval, std::function<void()> tick) override;
};

}  // namespace Corvanta
