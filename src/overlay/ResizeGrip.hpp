#pragma once

#include <functional>

#include "platform/Geometry.hpp"
#include "platform/PanelWindow.hpp"
#include "platform/Screens.hpp"

namespace Corvanta {

// An invisible handle in a bottom corner of the overlay that turns a press, drag and release into
// a resize gesture. The displacement is measured in screen points from the press, read from the
// pointer itself rather than from the events, so it stays right while the window moves under it.
class ResizeGrip {
  public:
    enum class Corner { bottomLeft, bottomRight };
    enum class Phase { began, changed, ended };

    ResizeGrip(Corner corner, const Screens& pointer);

    Corner corner() const { return ownCorner; }

    void mouseDown();
    void mouseDragged();
    void mouseUp();
    // Routes the window's events for this grip's square here.
    void handle(GripEvent event);

    std::function<void(Phase, Size)> onResize;

  private:
    Corner ownCorner;
    const Screens& pointer;
    Point start;
};

}  // namespace Corvanta
