#include "overlay/OverlayPanel.hpp"

namespace Corvanta {

OverlayPanel::OverlayPanel(PanelWindow& window, EditingTarget& editing)
    : panelWindow(window), editing(editing) {}

bool OverlayPanel::send(EditingAction action) {
    // Not taken by any widget: the window's own handling gets the key, which is no more than the
    // base window would answer.
    return editing.perform(action);
}

bool OverlayPanel::performKeyEquivalent(const KeyEvent& press) {
    if (!isPrimaryChord(press.modifiers)) {
        return false;
    }
    const std::string key = lowercasedKey(press);
    if (key.empty()) {
        return false;
    }
    if ((press.modifiers & modifierShift) != 0) {
        if (key != "z") {
            return false;
        }
        if (undoHandler) {
            undoHandler(UndoDirection::redo);
            return true;
        }
        return send(EditingAction::redo);
    }
    if (key == "z") {
        if (undoHandler) {
            undoHandler(UndoDirection::undo);
            return true;
        }
        return send(EditingAction::undo);
    }
    if (key == "c" || key == "v") {
        const EditingAction action = key == "c" ? EditingAction::copy : EditingAction::paste;
        if (clipHandler) {
            clipHandler(key == "c" ? "copy" : "paste", action);
            return true;
        }
        return send(action);
    }
    if (key == "x") {
        return send(EditingAction::cut);
    }
    if (key == "a") {
        return send(EditingAction::selectAll);
    }
    return false;
}

}  // namespace Corvanta
