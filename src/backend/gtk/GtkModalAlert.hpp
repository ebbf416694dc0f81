#pragma once

#include "platform/ModalAlert.hpp"

namespace Corvanta {

// A GTK message dialog with one button, modal to the application's windows. Each dialog carries
// its own callback and destroys itself on its answer, so nothing of it points back here.
class GtkModalAlert : public ModalAlert {
  public:
    void show(const std::string& message, const std::string& informativeText,
              std::function<void()> dismissed) override;
};

}  // namespace Corvanta
