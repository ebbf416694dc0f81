/*
 * Sends single key presses to an OverlayPanel built on fakes and checks where each one ends up.
 * press() builds a fresh window, editing target and panel, installs the two handlers if asked, and
 * returns the panel's answer together with what the handlers were offered and which actions
 * reached the editing target. The tests compare whole Outcomes, so a key that gets the right
 * answer but also takes a second path still fails.
 */
#include "overlay/OverlayPanel.hpp"

#include <gtest/gtest.h>

#include "app/EditingMenu.hpp"
#include "fakes/FakePanelWindow.hpp"

namespace Corvanta {
namespace {

using Fakes::FakeEditingTarget;
using Fakes::FakePanelWindow;

constexpr std::uint32_t ctrl = modifierControl;
constexpr std::uint32_t shift = modifierShift;

// What one key press led to: the handler calls and the actions sent to the focused widget.
struct Outcome {
    bool handled;
    std::vector<std::string> offered;
    std::vector<EditingAction> sent;
    bool operator==(const Outcome&) const = default;
};

// With handlersSet false both handlers stay unset, and undo, copy and paste go to the editing
// target as actions instead. widgetTakesIt is the target's reply: it affects the returned bool,
// not whether the action is recorded.
Outcome press(const std::string& key, std::uint32_t modifiers, bool handlersSet,
              bool widgetTakesIt = true) {
    FakePanelWindow window;
    FakeEditingTarget editing;
    editing.handles = widgetTakesIt;
    OverlayPanel panel(window, editing, editingMenu());
    std::vector<std::string> offered;
    if (handlersSet) {
        panel.undoHandler = [&](UndoDirection direction) {
            offered.push_back(direction == UndoDirection::redo ? "redo" : "undo");
        };
        // Joins both arguments into one string, so Ctrl+C is recorded as "copy/copy:", the command
        // followed by the selector of the fallback action.
        panel.clipHandler = [&](const std::string& command, EditingAction fallback) {
            offered.push_back(command + "/" + std::string(selectorName(fallback)));
        };
    }
    const bool handled = panel.performKeyEquivalent(KeyEvent{key, modifiers});
    return {handled, offered, editing.performed};
}

// Cut and select-all expect the same outcome in both columns because neither goes through a
// handler: Ctrl+X sends cut either way.
struct KeyCase {
    const char* key;
    std::uint32_t modifiers;
    Outcome withHandlers;
    Outcome withoutHandlers;
};

TEST(PanelKeyEquivalents, FollowTheTable) {
    using A = EditingAction;
    const Outcome none{false, {}, {}};
    const KeyCase cases[] = {
        {"z", ctrl, {true, {"undo"}, {}}, {true, {}, {A::undo}}},
        {"z", ctrl | shift, {true, {"redo"}, {}}, {true, {}, {A::redo}}},
        {"Z", ctrl | shift, {true, {"redo"}, {}}, {true, {}, {A::redo}}},
        {"c", ctrl, {true, {"copy/copy:"}, {}}, {true, {}, {A::copy}}},
        {"v", ctrl, {true, {"paste/paste:"}, {}}, {true, {}, {A::paste}}},
        {"x", ctrl, {true, {}, {A::cut}}, {true, {}, {A::cut}}},
        {"a", ctrl, {true, {}, {A::selectAll}}, {true, {}, {A::selectAll}}},
        {"v", ctrl | modifierNumLock, {true, {"paste/paste:"}, {}}, {true, {}, {A::paste}}},
        // Shift with anything but Z, other modifiers, Caps Lock and other keys are not ours.
        {"v", ctrl | shift, none, none},
        {"c", ctrl | shift, none, none},
        {"x", ctrl | shift, none, none},
        {"a", ctrl | shift, none, none},
        {"z", ctrl | modifierCapsLock, none, none},
        {"c", ctrl | modifierCapsLock, none, none},
        {"z", ctrl | modifierAlt, none, none},
        {"v", ctrl | modifierSuper, none, none},
        {"v", ctrl | modifierHyper, none, none},
        {"z", ctrl | modifierMeta, none, none},
        {"z", modifierSuper, none, none},
        {"z", shift, none, none},
        {"z", 0, none, none},
        {"q", ctrl, none, none},
        {"", ctrl, none, none},
        {"zz", ctrl, none, none},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(press(c.key, c.modifiers, true), c.withHandlers)
            << "handlers set, key '" << c.key << "' modifiers " << c.modifiers;
        EXPECT_EQ(press(c.key, c.modifiers, false), c.withoutHandlers)
            << "no handlers, key '" << c.key << "' modifiers " << c.modifiers;
    }
}

// For a sent action the answer is the widget's own: Ctrl+X gives false although cut was recorded.
// For an offered one the widget is not asked, so Ctrl+C still gives true.
TEST(PanelKeyEquivalents, ASentActionNoWidgetTakesIsLeftToTheWindow) {
    EXPECT_EQ(press("z", ctrl, false, /*widgetTakesIt=*/false),
              (Outcome{false, {}, {EditingAction::undo}}));
    EXPECT_EQ(press("x", ctrl, true, false), (Outcome{false, {}, {EditingAction::cut}}));
    // Offering to the page answers at once, whatever the page decides later.
    EXPECT_EQ(press("c", ctrl, true, false), (Outcome{true, {"copy/copy:"}, {}}));
}

}  // namespace
}  // namespace Corvanta
