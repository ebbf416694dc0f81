#pragma once

#include "platform/KeyboardLayout.hpp"

namespace Corvanta {

// The X keyboard's current group, read at each call, so a layout switch shows at once.
class GdkKeyboardLayout : public KeyboardLayout {
  public:
    std::string unmodifiedText(std::uint32_t keyCode) const override;
};

}  // namespace Corvanta
