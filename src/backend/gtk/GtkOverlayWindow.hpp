#pragma once

#include <functional>
#include <map>
#include <memory>

#include "platform/PanelWindow.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace Corvanta {

// The overlay's X11 window: undecorated, translucent (RGBA visual; only what is drawn shows),
// above other windows, on every desktop, in no taskbar or pager, and not taking the keyboard until
// it is made key. The root fills the window; the rounded container inside it slides vertically
// and holds the page and the two grips. Where nothing would show above the window, the whole
// window slides instead, with the container at rest in it, so the page is painted whole.
class GtkOverlayWindow : public PanelWindow {
  public:
    GtkOverlayWindow();
    ~GtkOverlayWindow() override;

    Rect frame() const override;
    void setFrame(const Rect& frame, Redraw redraw) override;
    bool isVisible() const override;
    void orderFrontRegardless() override;
    void makeKey() override;
    void orderOut() override;
    void setAlpha(double alpha) override;
    void setAppearance(Appearance appearance) override;
    View& container() override;
    Size rootSize() const override;
    void setBackdrops(const std::vector<RoundedRect>& backdrops) override;
    void setInputPanels(const std::optional<std::vector<ContentRect>>& panels) override;
    WindowDiagnostics diagnostics() const override;
    void setUserInputHandler(std::function<void()> handler) override;
    void setKeyHandler(std::function<bool(const KeyEvent&)> handler) override;
    void setGripHandler(GripCorner corner, std::function<void(GripEvent)> handler) override;

    GtkWindow* gtkWindow() const;
    // For a window manager that puts the window elsewhere than it asks: `mover` moves the X11
    // window to root position (x, y), and says whether it could. Once mapped, the window is moved
    // back whenever the window manager places it away from its frame.
    void keepPositionWith(std::function<bool(unsigned long window, int x, int y)> mover);
    // Where the page's view goes: it fills the container beneath the grips.
    void setContent(GtkWidget* content);

    struct Widgets;

  private:
    std::unique_ptr<Widgets> parts;
};

}  // namespace Corvanta
