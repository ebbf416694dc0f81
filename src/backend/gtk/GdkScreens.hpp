#pragma once

#include "backend/InputShape.hpp"
#include "backend/SessionType.hpp"
#include "platform/Screens.hpp"

namespace Corvanta {

// The displays GDK knows, converted to screen points with y upwards from the lower left corner of
// the primary monitor.
class GdkScreens : public Screens {
  public:
    // In a Wayland session the X pointer is current only while it is over an X11 window.
    explicit GdkScreens(SessionType session = SessionType::x11) : session(session) {}

    std::vector<Screen> screens() const override;
    std::optional<Screen> mainScreen() const override;
    Point pointerLocation() const override;
    std::optional<Point> currentPointerLocation() const override;
    std::optional<Rect> activeWindowFrame() const override;

  private:
    SessionType session;
};

// The primary monitor's rectangle in X11 root coordinates; the first monitor stands in when none
// is marked primary, and an empty rectangle when there is no display or monitor at all.
Rect primaryMonitorRootRect();

// X11 root rectangles (y down, origin at the root's top left) to screen points, given the primary
// monitor's root rectangle. A point names the pixel at that root position.
Rect rectFromRoot(double x, double y, double width, double height, const Rect& primaryRoot);
Point pointFromRoot(double x, double y, const Rect& primaryRoot);

// Screen points to the root pixels a window covers, the way back: the origin and size each
// rounded to whole pixels, and the size at least one pixel either way.
PixelRect rootPixelsFromRect(const Rect& rect, const Rect& primaryRoot);

}  // namespace Corvanta
