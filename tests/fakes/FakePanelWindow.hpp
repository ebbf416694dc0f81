#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.hpp"
#include "platform/Editing.hpp"
#include "platform/PanelWindow.hpp"
#include "platform/Workspace.hpp"

namespace Corvanta::Fakes {

// A view that remembers its origin and every origin it was given.
class FakeView : public View {
  public:
    Point frameOrigin() const override { return origin; }
    void setFrameOrigin(Point p) override {
        origin = p;
        history.push_back(p);
    }
    Point origin;
    std::vector<Point> history;
};

// The overlay window as the logic sees it, with a record of what was asked of it.
class FakePanelWindow : public PanelWindow {
  public:
    explicit FakePanelWindow(std::vector<std::string>* journal = nullptr) : journal(journal) {}

    Rect frame() const override { return currentFrame; }
    void setFrame(const Rect& frame, Redraw redraw) override {
        currentFrame = frame;
        frames.push_back({frame, redraw});
    }
    bool isVisible() const override { return visible; }
    void orderFrontRegardless() override {
        visible = true;
        note("orderFront");
    }
    void makeKey() override {
        key = true;
        note("makeKey");
    }
    void orderOut() override {
        visible = false;
        key = false;
        note("orderOut");
    }
    void setAlpha(double a) override { alpha = a; }
    void setAppearance(Appearance a) override { appearance = a; }
    View& container() override { return containerView; }
    Size rootSize() const override { return currentFrame.size; }
    void setBackdrops(const std::vector<RoundedRect>& b) override { backdrops = b; }
    void setInputPanels(const std::optional<std::vector<ContentRect>>& panels) override {
        inputPanels = panels;
    }
    WindowDiagnostics diagnostics() const override {
        return WindowDiagnostics{alpha, visible, visible};
    }
    void setUserInputHandler(std::function<void()> handler) override {
        userInputHandler = std::move(handler);
    }
    // The user pressed a button or a key in the window.
    void userInput() const {
        if (userInputHandler) {
            userInputHandler();
        }
    }
    void setKeyHandler(std::function<bool(const KeyEvent&)> handler) override {
        keyHandler = std::move(handler);
    }
    void setGripHandler(GripCorner corner, std::function<void(GripEvent)> handler) override {
        gripHandlers[corner] = std::move(handler);
    }

    Rect currentFrame;
    std::vector<std::pair<Rect, Redraw>> frames;
    bool visible = false;
    bool key = false;
    double alpha = 0;
    Appearance appearance = Appearance::system;
    FakeView containerView;
    std::vector<RoundedRect> backdrops;
    std::optional<std::vector<ContentRect>> inputPanels;
    std::function<bool(const KeyEvent&)> keyHandler;
    std::function<void()> userInputHandler;
    std::map<GripCorner, std::function<void(GripEvent)>> gripHandlers;

  private:
    void note(const char* what) {
        if (journal != nullptr) {
            journal->push_back(what);
        }
    }
    std::vector<std::string>* journal;
};

class FakeWorkspace : public Workspace {
  public:
    bool addGlobalMouseDownMonitor(std::function<void(double)> handler) override {
        mouseDownAt = std::move(handler);
        return monitorAvailable;
    }
    // A press reported as it happens, on `clock` (at time 0 without one).
    void mouseDown() const { mouseDownAt(clock != nullptr ? clock->mediaTime() : 0.0); }
    void observeContextChanges(std::function<void(const ContextEvent&)> handler) override {
        context = std::move(handler);
    }
    int processIdentifier() const override { return ownPid; }
    void openURL(const std::string& url) override { opened.push_back(url); }

    bool monitorAvailable = true;
    int ownPid = 4242;
    const Clock* clock = nullptr;
    std::function<void(double)> mouseDownAt;
    std::function<void(const ContextEvent&)> context;
    std::vector<std::string> opened;
};

// Records the editing actions sent to the focused widget and answers as told.
class FakeEditingTarget : public EditingTarget {
  public:
    bool perform(EditingAction action) override {
        performed.push_back(action);
        return handles;
    }
    std::vector<EditingAction> performed;
    bool handles = true;
};

}  // namespace Corvanta::Fakes

namespace Corvanta {

// Short names for the editing actions ("undo:", "selectAll:" …), so that a record of what a key
// press offered reads as text. Declared beside the action type, so unqualified calls find it.
inline std::string_view selectorName(EditingAction action) {
    switch (action) {
        case EditingAction::undo:
            return "undo:";
        case EditingAction::redo:
            return "redo:";
        case EditingAction::cut:
            return "cut:";
        case EditingAction::copy:
            return "copy:";
        case EditingAction::paste:
            return "paste:";
        case EditingAction::selectAll:
            return "selectAll:";
    }
    return "";
}

}  // namespace Corvanta
