#include "platform/Editing.hpp"

namespace Corvanta {

std::string_view selectorName(EditingAction action) {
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
