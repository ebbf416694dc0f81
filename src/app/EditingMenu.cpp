#include "app/EditingMenu.hpp"

namespace Corvanta {

namespace {

MenuEntry editing(const char* title, EditingAction action, const char* key,
                  std::uint32_t extraModifiers = 0) {
    MenuEntry entry;
    entry.title = title;
    entry.editingAction = action;
    entry.keyEquivalent = key;
    entry.extraModifiers = extraModifiers;
    return entry;
}

}  // namespace

const Menu& editingMenu() {
    static const Menu menu{
        "Wijzig",
        {
            editing("Herstel", EditingAction::undo, "z"),
            editing("Opnieuw", EditingAction::redo, "z", modifierShift),
            MenuEntry::separator(),
            editing("Knip", EditingAction::cut, "x"),
            editing("Kopieer", EditingAction::copy, "c"),
            editing("Plak", EditingAction::paste, "v"),
            editing("Selecteer alles", EditingAction::selectAll, "a"),
        },
    };
    return menu;
}

}  // namespace Corvanta
