#pragma once

#include <memory>

#include "platform/Clock.hpp"
#include "platform/KeyboardLayout.hpp"

namespace Corvanta {

// The X keyboard's current group, read at each call, so a layout switch shows at once.
class GdkKeyboardLayout : public KeyboardLayout {
  public:
    explicit GdkKeyboardLayout(Scheduler& scheduler);
    ~GdkKeyboardLayout() override;
    GdkKeyboardLayout(const GdkKeyboardLayout&) = delete;
    GdkKeyboardLayout& operator=(const GdkKeyboardLayout&) = delete;

    std::string unmodifiedText(std::uint32_t evdevCode) const override;
    void observeChanges(std::function<void()> changed) override;

    // What watches the keyboard for changes; the toolkit's callbacks hold it only weakly.
    struct Watch;

  private:
    std::shared_ptr<Watch> watch;
};

}  // namespace Corvanta
