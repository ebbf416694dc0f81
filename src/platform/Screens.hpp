#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.hpp"

namespace Corvanta {

// One attached display as the desktop reports it.
struct Screen {
    // Whole display and the part left by panels and docks, both in screen points (y up).
    Rect frame;
    Rect visibleFrame;
    // The display's hardware identity as a 36-character UUID text, when it can be read.
    std::optional<std::string> uuid;
    // The name the desktop shows for the display; never empty.
    std::string localizedName;

    bool operator==(const Screen&) const = default;
};

class Screens {
  public:
    virtual ~Screens() = default;
    virtual std::vector<Screen> screens() const = 0;
    // The primary display, the one whose lower left corner is the origin.
    virtual std::optional<Screen> mainScreen() const = 0;
    virtual Point pointerLocation() const = 0;
    // The pointer's position only when the desktop vouches that it is current. Under XWayland
    // the X server follows the pointer only while it is over an X11 window and otherwise keeps
    // where it last saw it.
    virtual std::optional<Point> currentPointerLocation() const = 0;
    // The frame of the window that has the focus, when the desktop tells which one it is (under
    // XWayland a Wayland client's window is not told).
    virtual std::optional<Rect> activeWindowFrame() const = 0;
};

}  // namespace Corvanta
