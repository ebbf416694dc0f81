// The login page inside the overlay. The app grows the overlay to its expanded size when this
// page has loaded; after signing in, the overlay page comes back in the mode the app last named.

import { announceReady, initialMode, insideApp, watchPanels } from "./bridge.js";

let mode = initialMode();

window.cvNative = {
    setMode(next) {
        if (next !== "compact" && next !== "expanded") {
            return false;
        }
        mode = next;
        return true;
    },
    // The page keeps no histories of its own: the fields' own undo and the platform's
    // clipboard are the right ones here.
    undo: () => false,
    clip: () => false,
};

document.body.classList.toggle("standalone", !insideApp);
document.getElementById("back").addEventListener("click", (event) => {
    event.preventDefault();
    location.assign(`/overlay?mode=${mode}`);
});
document.getElementById("login").addEventListener("submit", (event) => {
    // The demo has no accounts; a real server would check the credentials here.
    event.preventDefault();
    location.assign(`/overlay?mode=${mode}`);
});

watchPanels("[data-panel]");
announceReady();
