#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/Editing.hpp"
#include "platform/Geometry.hpp"

namespace Corvanta {

// Whether a frame change is drawn at once (during drags and animations) or with the next redraw.
enum class Redraw { deferred, immediate };

enum class Appearance { system, dark, light };

// A rounded rectangle in the container's content points.
struct RoundedRect {
    ContentRect rect;
    double radius = 0;
    bool operator==(const RoundedRect&) const = default;
};

// The corner radius of the window's container, which clips the page and every backdrop in it.
inline constexpr double containerCornerRadius = 22.0;

// The window level that diagnosis reports for the overlay: the floating level, above ordinary
// windows. The backend keeps the window above the others on every desktop, so it never changes.
inline constexpr int floatingWindowLevel = 3;

// How the window stands, for diagnosis.
struct WindowDiagnostics {
    double alpha = 0;
    bool visible = false;
    // Mapped on the screen: the window is then on the current desktop and not hidden by the
    // window manager, which is what diagnosis reports as on the active space and not occluded.
    bool mapped = false;
};

// A view inside the window whose origin can be moved (in its parent's coordinates, y up).
class View {
  public:
    virtual ~View() = default;
    virtual Point frameOrigin() const = 0;
    virtual void setFrameOrigin(Point origin) = 0;
};

// A top-level window whose frame is in screen points, y up.
class Window {
  public:
    virtual ~Window() = default;
    virtual Rect frame() const = 0;
    virtual void setFrame(const Rect& frame, Redraw redraw) = 0;
};

// The two corners that carry a resize grip.
enum class GripCorner { bottomLeft, bottomRight };
enum class GripEvent { press, drag, release };

// The overlay's borderless, transparent, floating window. Its content view (the root) fills the
// window and clips the rounded container, which holds what the page shows and the two grips.
class PanelWindow : public Window {
  public:
    virtual bool isVisible() const = 0;
    // Brings the window to the front above other applications' windows without taking the keyboard.
    virtual void orderFrontRegardless() = 0;
    // Gives the window the keyboard.
    virtual void makeKey() = 0;
    virtual void orderOut() = 0;
    virtual void setAlpha(double alpha) = 0;
    virtual void setAppearance(Appearance appearance) = 0;

    // The container inside the root; at rest at (0, 0), filling it.
    virtual View& container() = 0;
    // The root's size, which is the window's.
    virtual Size rootSize() const = 0;

    // Translucent backdrops drawn beneath the page, and nowhere else.
    virtual void setBackdrops(const std::vector<RoundedRect>& backdrops) = 0;
    // Where presses belong to the window, in the container's content points: they follow the
    // container as it slides, only what the container covers of the window at the moment counts,
    // and the grips count once it rests. No value: the whole container takes presses.
    virtual void setInputPanels(const std::optional<std::vector<ContentRect>>& panels) = 0;
    virtual WindowDiagnostics diagnostics() const = 0;

    // Every mouse press and key press of the user anywhere in the window reaches `handler`,
    // before anything in the window acts on it.
    virtual void setUserInputHandler(std::function<void()> handler) = 0;
    // Key presses reach `handler` first; a press it does not take goes on to the window's
    // standard handling.
    virtual void setKeyHandler(std::function<bool(const KeyEvent&)> handler) = 0;
    // Press, drag and release on a grip's 22 × 22 square.
    virtual void setGripHandler(GripCorner corner, std::function<void(GripEvent)> handler) = 0;
};

}  // namespace Corvanta
