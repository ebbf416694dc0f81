#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Editing.hpp"
#include "platform/Menu.hpp"

namespace Corvanta {

// An opaque token that keeps a process activity alive while it is held.
using ActivityToken = std::shared_ptr<const void>;

// The process-level services of the desktop application.
class Application {
  public:
    virtual ~Application() = default;
    // Asks the system to keep the process working in the background for `reason`.
    virtual ActivityToken beginActivity(const std::string& reason) = 0;
    // Installs the menu whose key equivalents every window of the application honours.
    virtual void setMainMenu(const Menu& menu) = 0;
    // Every key press that reaches any window of the application goes to `interceptor` first,
    // before the main menu's key equivalents and before the window's own widgets; a press it
    // answers true for goes nowhere else. An empty function removes the interceptor; a new one
    // replaces the previous.
    virtual void setKeyInterceptor(std::function<bool(const KeyEvent&)> interceptor) = 0;
    // Ends the main loop; the process then exits with status 0.
    virtual void terminate() = 0;
};

}  // namespace Corvanta
