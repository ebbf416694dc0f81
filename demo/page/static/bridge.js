// The page's side of the app bridge: posting messages, the capability list, and the panel
// rectangles the app draws its glass behind.
//
// In a plain browser there is no message handler; posting is then a no-op and the pages show
// themselves on an opaque background instead of the app's glass.

const handler = window.webkit?.messageHandlers?.cv ?? null;

export const insideApp = handler !== null;

export function post(message) {
    if (!handler) {
        return false;
    }
    try {
        handler.postMessage(message);
        return true;
    } catch (error) {
        // A message the handler cannot take must not stop the page's own work.
        console.warn("cv bridge: message not posted", error);
        return false;
    }
}

// The native features the app offers, as it announced them before this script ran.
export function capabilities() {
    const caps = window.cvMacCaps;
    return Array.isArray(caps) ? caps.filter((cap) => typeof cap === "string") : [];
}

export function overlayMode(text) {
    return text === "expanded" ? "expanded" : "compact";
}

// The mode the server rendered into the page, which is the one in the URL's query.
export function initialMode() {
    const rendered = document.documentElement.dataset.mode;
    if (rendered === "compact" || rendered === "expanded") {
        return rendered;
    }
    return overlayMode(new URLSearchParams(location.search).get("mode"));
}

const round = (value) => Math.round(value * 100) / 100;

function panelRect(element) {
    const box = element.getBoundingClientRect();
    const style = getComputedStyle(element);
    // A pill's CSS radius (999px) is far larger than what the browser draws; report the drawn
    // one so the glass has the same corners as the panel.
    const radius = Math.min(parseFloat(style.borderTopLeftRadius) || 0, box.width / 2, box.height / 2);
    return { x: round(box.left), y: round(box.top), w: round(box.width), h: round(box.height), r: round(radius) };
}

function shown(element) {
    return element.getClientRects().length > 0 && getComputedStyle(element).visibility !== "hidden";
}

// Keeps the app told where the page's panels are: every element matching selector that is
// laid out, in document order, in viewport coordinates (the page never scrolls, so these are
// the overlay's content coordinates). Reports after any panel or the window changes size, and
// only when something moved, so a resize animation does not flood the bridge.
export function watchPanels(selector) {
    let last = null;
    let pending = false;

    const report = () => {
        pending = false;
        const rects = [...document.querySelectorAll(selector)].filter(shown).map(panelRect);
        const text = JSON.stringify(rects);
        if (text === last) {
            return;
        }
        last = text;
        post({ type: "panels", rects });
    };

    // Coalesces the bursts that one layout change causes into one report. A timer, not an
    // animation frame: frames do not run while the overlay is hidden.
    const schedule = () => {
        if (!pending) {
            pending = true;
            setTimeout(report, 16);
        }
    };

    const resizes = new ResizeObserver(schedule);
    const observeAll = () => {
        resizes.disconnect();
        resizes.observe(document.documentElement);
        document.querySelectorAll(selector).forEach((element) => resizes.observe(element));
    };
    observeAll();
    window.addEventListener("resize", schedule);
    window.addEventListener("scroll", schedule, { passive: true });
    document.fonts?.ready.then(schedule);
    report();

    return {
        // For layout changes a size observer cannot see: panels shown, hidden or moved.
        refresh() {
            observeAll();
            schedule();
        },
    };
}

// Announces the page once it has loaded; the app answers with the layout mode.
export function announceReady() {
    const ready = () => post({ type: "ready" });
    if (document.readyState === "complete") {
        ready();
    } else {
        window.addEventListener("load", ready, { once: true });
    }
}
