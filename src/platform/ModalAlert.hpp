#pragma once

#include <string>

namespace Corvanta {

// A message the user must dismiss before the application goes on.
class ModalAlert {
  public:
    virtual ~ModalAlert() = default;
    // Returns once the user has dismissed the alert.
    virtual void runModal(const std::string& message, const std::string& informativeText) = 0;
};

}  // namespace Corvanta
