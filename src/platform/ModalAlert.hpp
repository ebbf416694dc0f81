#pragma once

#include <functional>
#include <string>

namespace Corvanta {

// A message the user must dismiss. While it is open the application's other windows take no
// input, but nothing waits for it: the main loop runs on as usual, so clicks that keep arriving
// cannot pile up nested loops of their own.
class ModalAlert {
  public:
    virtual ~ModalAlert() = default;
    // Shows the alert and returns at once; `dismissed` runs once the user has dismissed it.
    virtual void show(const std::string& message, const std::string& informativeText,
                      std::function<void()> dismissed) = 0;
};

}  // namespace Corvanta
