#pragma once

namespace Corvanta {

// Where the overlay stands between closed and open, as far as the overlay itself took it. The
// window has the last word: one closed by the window manager is not open, whatever this says.
enum class Visibility {
    closed,
    // Shown with its content held above the top edge until the page declares its panels, so a
    // page still loading never shows as an empty sheet.
    awaitingFirstPanels,
    open,
    // Open, with a grip being dragged; outside presses and context changes leave it alone.
    resizing,
    // Sliding up before the window is taken off the screen.
    hiding,
    // The page hid the overlay while it waited for its panels. The wait still runs: its end (the
    // panels, a failed load or the timeout) settles the overlay as open, though the window,
    // taken off the screen by then, stays away until the overlay is shown again.
    hidingBeforeFirstPanels,
};

// What happens to the overlay's visibility.
enum class VisibilityEvent {
    show,
    waitForFirstPanels,
    firstPanelsArrived,
    hide,
    // The hiding slide ended and the window went off the screen.
    hidden,
    resizeBegan,
    resizeEnded,
};

// Every change of visibility: the state after `event` in `state`. Events that do not apply to
// a state leave it as it is.
Visibility transition(Visibility state, VisibilityEvent event);

// Whether the overlay is sliding up, or waiting for the page's first panels.
bool isHiding(Visibility state);
bool isAwaitingFirstPanels(Visibility state);
// Whether the overlay counts as open while its window is on the screen.
bool isOpenWhenVisible(Visibility state);

}  // namespace Corvanta
