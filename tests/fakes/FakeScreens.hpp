#pragma once

#include "platform/Screens.hpp"

namespace Corvanta::Fakes {

// Displays, a pointer and an active window set by the test. The first display is the main one.
class FakeScreens : public Screens {
  public:
    std::vector<Screen> screens() const override { return displays; }
    std::optional<Screen> mainScreen() const override {
        if (displays.empty()) {
            return std::nullopt;
        }
        return displays.front();
    }
    Point pointerLocation() const override { return pointer; }
    std::optional<Point> currentPointerLocation() const override {
        return pointerIsCurrent ? std::optional{pointer} : std::nullopt;
    }
    std::optional<Rect> activeWindowFrame() const override { return activeWindow; }

    std::vector<Screen> displays;
    Point pointer;
    // As on an X11 session: the pointer is always known, and no window is active.
    bool pointerIsCurrent = true;
    std::optional<Rect> activeWindow;
};

// A display with its full frame, a visible frame that leaves `topInset` for a panel at the top,
// and the given identity.
inline Screen makeScreen(Rect frame, std::optional<std::string> uuid, std::string name,
                         double topInset = 25) {
    Rect visible = frame;
    visible.size.height -= topInset;
    return Screen{frame, visible, std::move(uuid), std::move(name)};
}

}  // namespace Corvanta::Fakes
