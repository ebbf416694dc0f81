#pragma once

#include "platform/Screens.hpp"

namespace Corvanta {

// The displays GDK knows, converted to screen points with y upwards from the lower left corner of
// the primary monitor.
class GdkScreens : public Screens {
  public:
    std::vector<Screen> screens() const override;
    std::optional<Screen> mainScreen() const override;
    Point pointerLocation() const override;
};

// X11 root rectangles (y down, origin at the root's top left) to screen points, given the primary
// monitor's root rectangle. A point names the pixel at that root position.
Rect rectFromRoot(double x, double y, double width, double height, const Rect& primaryRoot);
Point pointFromRoot(double x, double y, const Rect& primaryRoot);

}  // namespace Corvanta
