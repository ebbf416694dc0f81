#pragma once

#include "platform/ModalAlert.hpp"

namespace Corvanta {

// A GTK message dialog with one button, run in its own nested loop so the caller goes on only once
// the user has dismissed it; the page, sounds and timers keep running meanwhile.
class GtkModalAlert : public ModalAlert {
  public:
    void runModal(const std::string& message, const std::string& informativeText) override;
};

}  // namespace Corvanta
