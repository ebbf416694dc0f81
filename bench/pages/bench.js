// The page every side-by-side run shows: two glass panels declared at load, as the real overlay
// page declares its own, and a load the runner chooses:
//
//   prices      price messages per second, alternating BTC and ETH (0: none)
//   burst       messages posted as fast as the page can for that many seconds, then a count
//   alertEvery  seconds between alarms with the app's own sound (0: none)
//   pingEvery   seconds between "ready" pings, each answered by the app calling setMode
//   floodAfter, floodSeconds, floodRate: a stretch of floodRate messages per second
//   phases      [{from, until, rate, show}]: price messages per second between those seconds
//               after load, each shown by the page unless show is false
//   burstAt     seconds after load at which the burst starts
//
// The runner writes the load into overlay.html beside a copy of this file, as window.BENCH.
// Results go to the page server's log as requests ("GET /<case>/report?event=... 404").

const config = Object.assign({ prices: 0, burst: 0, alertEvery: 0, pingEvery: 0,
                               floodAfter: 0, floodSeconds: 0, floodRate: 0,
                               phases: [], burstAt: 1 }, window.BENCH || {});
const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.cv;

function post(message) {
    if (handler) {
        handler.postMessage(message);
    }
}

function report(event, fields) {
    const query = new URLSearchParams(Object.assign({ event: event }, fields || {}));
    fetch("report?" + query).catch(() => {});
}

function declarePanels() {
    const rects = [...document.querySelectorAll(".panel")].map((element) => {
        const box = element.getBoundingClientRect();
        return { x: box.x, y: box.y, w: box.width, h: box.height, r: 12 };
    });
    post({ type: "panels", rects: rects });
}

// Prices move a little each time, so every message is a new value, as a live feed's would be.
const quotes = { "BTC-USDT": 67918.4, "ETH-USDT": 3469.2 };
let sent = 0;
function nextPrice() {
    const symbol = sent % 2 === 0 ? "BTC-USDT" : "ETH-USDT";
    quotes[symbol] = Math.round(quotes[symbol] * (1 + (Math.random() - 0.5) * 0.0004) * 100) / 100;
    sent += 1;
    return { type: "price", symbol: symbol, price: quotes[symbol] };
}

// Posts at a steady rate by catching up with the clock on every turn of the page's loop; a
// timer alone cannot fire more than about 250 times a second. With seconds 0 it never ends.
function postAtRate(rate, seconds, onPrice) {
    return new Promise((resolve) => {
        const start = performance.now();
        let posted = 0;
        function turn() {
            const elapsed = (performance.now() - start) / 1000;
            const finished = seconds > 0 && elapsed >= seconds;
            const due = Math.floor((finished ? seconds : elapsed) * rate);
            while (posted < due) {
                const message = nextPrice();
                post(message);
                onPrice(message);
                posted += 1;
            }
            if (finished) {
                resolve(posted);
            } else {
                setTimeout(turn, Math.max(1, Math.min(100, 1000 / rate)));
            }
        }
        turn();
    });
}

function show(message) {
    document.getElementById(message.symbol).textContent = message.price.toFixed(2);
}

// Pings: the app answers each "ready" by calling setMode; answers come in the order sent.
const pending = [];
let waits = [];
window.cvNative = {
    setMode() {
        const ping = pending.shift();
        if (ping !== undefined) {
            waits.push(Math.round((performance.now() - ping) * 10) / 10);
        }
    },
};
function startPings() {
    setInterval(() => {
        pending.push(performance.now());
        post({ type: "ready" });
    }, config.pingEvery * 1000);
    // Unanswered pings are reported too, so a stall cannot hide by never finishing.
    setInterval(() => {
        report("pings", { waits: JSON.stringify(waits), pending: pending.length });
        waits = [];
    }, 10000);
}

let alerts = 0;
function startAlerts() {
    setInterval(() => {
        alerts += 1;
        const up = alerts % 2 === 0;
        post({ type: "alert", symbol: "BTC-USDT", direction: up ? "up" : "down", tone: "plain",
               label: "Koers geraakt (" + alerts + ")", sound: true });
        report("alert", { n: alerts });
    }, config.alertEvery * 1000);
}

async function burst() {
    const start = performance.now();
    const end = start + config.burst * 1000;
    let posted = 0;
    while (performance.now() < end) {
        for (let i = 0; i < 200; i += 1) {
            post(nextPrice());
        }
        posted += 200;
        // A turn of the loop between batches keeps the page itself alive.
        await new Promise((resolve) => setTimeout(resolve, 0));
    }
    report("burst", { posted: posted, seconds: (performance.now() - start) / 1000 });
}

addEventListener("load", () => {
    declarePanels();
    report("loaded", { at: Math.round(performance.now()) });
    // The first frame the page draws on screen; a page in a window not shown yet draws none.
    requestAnimationFrame(() => requestAnimationFrame(() => report("shown")));
    if (config.prices > 0) {
        postAtRate(config.prices, 0, show);
    }
    for (const phase of config.phases) {
        const onPrice = phase.show === false ? () => {} : show;
        setTimeout(() => postAtRate(phase.rate, phase.until - phase.from, onPrice), phase.from * 1000);
    }
    if (config.pingEvery > 0) {
        startPings();
    }
    if (config.alertEvery > 0) {
        startAlerts();
    }
    if (config.burst > 0) {
        setTimeout(burst, config.burstAt * 1000);
    }
    if (config.floodSeconds > 0) {
        setTimeout(async () => {
            report("flood", { phase: "start" });
            const posted = await postAtRate(config.floodRate, config.floodSeconds, () => {});
            report("flood", { phase: "end", posted: posted });
        }, config.floodAfter * 1000);
    }
});
