// Shared by the fixture pages: how a page tells the test what happened, and how it talks to the
// app. A report is a request the page server logs ("GET /<page>/report?event=... 404"); the
// test reads that log, so nothing needs to answer it.

function report(event, fields) {
    const query = new URLSearchParams(Object.assign({ event: event }, fields || {}));
    fetch("report?" + query).catch(() => {});
}

function post(message) {
    window.webkit.messageHandlers.cv.postMessage(message);
}

function rectOf(element) {
    const box = element.getBoundingClientRect();
    return { x: box.x, y: box.y, w: box.width, h: box.height };
}

function declarePanels(elements) {
    post({ type: "panels", rects: elements.map((element) => Object.assign(rectOf(element), { r: 12 })) });
}

// Where an element is, in page pixels, so the test can press it with the real pointer.
function reportPlace(element) {
    report("place", Object.assign({ id: element.id }, rectOf(element)));
}
