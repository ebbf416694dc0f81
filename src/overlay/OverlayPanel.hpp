#pragma once

#include <functional>
#include <string>

#include "platform/Editing.hpp"
#include "platform/Menu.hpp"
#include "platform/PanelWindow.hpp"

namespace Corvanta {

enum class UndoDirection { undo, redo };

// The overlay's window behaviour that is ours rather than the desktop's: the editing key
// equivalents, offered to the page first for undo, redo, copy and paste.
class OverlayPanel {
  public:
    OverlayPanel(PanelWindow& window, EditingTarget& editing, const Menu& editingMenu);

    PanelWindow& window() { return panelWindow; }

    // The page's chance at undo or redo.
    std::function<void(UndoDirection)> undoHandler;
    // The page's chance at "copy" or "paste", with the action to fall back to.
    std::function<void(const std::string& command, EditingAction fallback)> clipHandler;

    // True when the key press was an editing key equivalent that was taken.
    bool performKeyEquivalent(const KeyEvent& press);

    bool canBecomeKey() const { return true; }
    bool canBecomeMain() const { return false; }

  private:
    bool send(EditingAction action);

    PanelWindow& panelWindow;
    EditingTarget& editing;
    const Menu& editingMenu;
};

}  // namespace Corvanta
