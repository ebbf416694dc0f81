#pragma once

#include <optional>
#include <string>

namespace Corvanta {

class Environment;
class SystemLog;

// Moves X11 windows through sway's IPC socket: sway centres every floating X11 window and
// ignores the position it asks for, so a window that must sit elsewhere has to be moved there.
class SwayWindowMover {
  public:
    SwayWindowMover(std::string socketPath, SystemLog& log);

    // The mover of the sway session the app runs in ($SWAYSOCK); none outside sway.
    static std::optional<SwayWindowMover> forSession(const Environment& environment,
                                                     SystemLog& log);

    // Puts the window's top left corner at root position (x, y). Waits at most a second for
    // sway's answer; a refusal or a silent sway is logged once, and later moves still try.
    bool move(unsigned long window, int x, int y);

  private:
    std::string socketPath;
    SystemLog* log;
    bool failureLogged = false;
};

}  // namespace Corvanta
