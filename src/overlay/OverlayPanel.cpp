/*
 * Looks a key press up in the editing menu and turns the matching entry into an editing action.
 * Undo, redo, copy and paste go to the page's handler when one is set; otherwise the action goes
 * to the editing target through send. A press without an entry or an editing action returns false.
 */
#include "overlay/OverlayPanel.hpp"

namespace Corvanta {

OverlayPanel::OverlayPanel(PanelWindow& window, EditingTarget& editing, const Menu& editingMenu)
    : panelWindow(window), editing(editing), editingMenu(editingMenu) {}

bool OverlayPanel::send(EditingAction action) {
    // Not taken by any widget: the window's own handling gets the key, which is no more than the
    // base window would answer.
    return editing.perform(action);
}

bool OverlayPanel::performKeyEquivalent(const KeyEvent& press) {
    const MenuEntry* entry = editingMenu.entryFor(press);
    if (entry == nullptr || !entry->editingAction) {
        return false;
    }
    const EditingAction action = *entry->editingAction;
    switch (action) {
        case EditingAction::undo:
        case EditingAction::redo:
            if (undoHandler) {
                undoHandler(action == EditingAction::undo ? UndoDirection::undo
                                                          : UndoDirection::redo);
                // The handler returns nothing, so having one set counts as taking the key.
                return true;
            }
            // Without a handler the editing target decides the result.
            break;
        case EditingAction::copy:
        case EditingAction::paste:
            if (clipHandler) {
                clipHandler(action == EditingAction::copy ? "copy" : "paste", action);
                return true;
            }
            break;
        case EditingAction::cut:
        case EditingAction::selectAll:
            break;
    }
    return send(action);
}

}  // namespace Corvanta
