// The overlay page: live quotes, a chart, trade signals and alarms from a simulated market,
// speaking the app bridge as the product's page does.

import { alarmWav } from "./beep.js";
import { announceReady, capabilities, initialMode, insideApp, post, watchPanels } from "./bridge.js";
import { trackHistory, undoIn } from "./history.js";
import { Market } from "./market.js";
import { drawChart, drawSparkline } from "./pricechart.js";

const caps = capabilities();
const appPlaysAlarms = insideApp && caps.includes("alarmSounds");
const appPlaysVideo = insideApp && caps.includes("videoSound");

const market = new Market();
const priceText = new Intl.NumberFormat("nl-NL", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const axisText = new Intl.NumberFormat("nl-NL", { maximumFractionDigits: 0 });
const percentText = new Intl.NumberFormat("nl-NL", {
    style: "percent",
    minimumFractionDigits: 2,
    maximumFractionDigits: 2,
    signDisplay: "exceptZero",
});
const clockText = new Intl.DateTimeFormat("nl-NL", { hour: "2-digit", minute: "2-digit" });

const shortSymbol = (symbol) => symbol.replace("-USDT", "");
const pick = (list) => list[Math.floor(Math.random() * list.length)];
const $ = (selector) => document.querySelector(selector);

let mode = initialMode();
let chartSymbol = "BTC-USDT";
let panels = null;

// ---------------------------------------------------------------------------------------------
// Layout

function applyMode(next) {
    mode = next;
    document.documentElement.dataset.mode = mode;
    renderFeeds();
    panels?.refresh();
    redrawSoon();
}

// ---------------------------------------------------------------------------------------------
// Quotes and chart

// Each frame redraws only the canvases whose prices moved: a chart or sparkline drawn again
// unchanged still costs a full repaint and composite of its layer, which on a machine without a
// GPU is most of what the page costs.
const dirtySparklines = new Set();
let chartDirty = false;
let redrawPending = false;

function redrawSoon(symbol) {
    if (symbol === undefined) {
        market.instruments.forEach((_, each) => dirtySparklines.add(each));
        chartDirty = true;
    } else {
        dirtySparklines.add(symbol);
        chartDirty ||= symbol === chartSymbol;
    }
    if (redrawPending) {
        return;
    }
    redrawPending = true;
    requestAnimationFrame(() => {
        redrawPending = false;
        for (const row of document.querySelectorAll(".quote")) {
            if (dirtySparklines.has(row.dataset.symbol)) {
                drawSparkline(row.querySelector(".spark"), market.get(row.dataset.symbol).history.slice(-90));
            }
        }
        dirtySparklines.clear();
        if (chartDirty && mode === "expanded") {
            drawChart($("#chart"), market.get(chartSymbol).history, (value) =>
                value >= 1000 ? axisText.format(value) : priceText.format(value),
            );
        }
        chartDirty = false;
    });
}

function showChange(element, change) {
    element.textContent = percentText.format(change);
    element.classList.toggle("up", change > 0);
    element.classList.toggle("down", change < 0);
}

function showQuote(instrument, previous) {
    const row = document.querySelector(`.quote[data-symbol="${instrument.symbol}"]`);
    const price = row.querySelector(".price");
    price.textContent = priceText.format(instrument.price);
    showChange(row.querySelector(".change"), instrument.change);
    if (previous !== undefined && previous !== instrument.price) {
        const up = instrument.price > previous;
        price.classList.toggle("tick-up", up);
        price.classList.toggle("tick-down", !up);
        clearTimeout(price.tickTimer);
        price.tickTimer = setTimeout(() => price.classList.remove("tick-up", "tick-down"), 350);
    }
    if (instrument.symbol === chartSymbol) {
        $("#chart-price").textContent = priceText.format(instrument.price);
        showChange($("#chart-change"), instrument.change);
    }
}

function selectSymbol(symbol) {
    chartSymbol = symbol;
    for (const element of document.querySelectorAll(".quote, .tab")) {
        element.classList.toggle("selected", element.dataset.symbol === symbol);
    }
    $("#chart-symbol").textContent = symbol;
    showQuote(market.get(symbol));
    redrawSoon();
}

// ---------------------------------------------------------------------------------------------
// Feeds: signals and alarms, newest first

const feed = [];

function addToFeed(entry) {
    feed.unshift({ time: new Date(), ...entry });
    feed.length = Math.min(feed.length, 40);
    renderFeeds();
}

function feedItem({ time, badge, badgeClass, text, detail }) {
    const item = document.createElement("li");
    const clock = document.createElement("time");
    clock.dateTime = time.toISOString();
    clock.textContent = clockText.format(time);
    const what = document.createElement("span");
    what.className = "what";
    what.textContent = text;
    if (detail) {
        const small = document.createElement("small");
        small.textContent = detail;
        what.append(small);
    }
    const label = document.createElement("span");
    label.className = `badge ${badgeClass}`;
    label.textContent = badge;
    item.append(clock, what, label);
    return item;
}

function renderList(list, entries, emptyText) {
    if (entries.length === 0) {
        const empty = document.createElement("li");
        empty.className = "empty";
        empty.textContent = emptyText;
        list.replaceChildren(empty);
    } else {
        list.replaceChildren(...entries.slice(0, 12).map(feedItem));
    }
}

function renderFeeds() {
    if (mode === "compact") {
        // One list for everything: the compact overlay has room for one feed.
        renderList($("#alarms"), feed, "Nog geen meldingen");
    } else {
        const signals = feed.filter((entry) => entry.kind !== "alert");
        renderList($("#signals"), signals, "Nog geen signalen");
        renderList($("#alarms"), feed.filter((entry) => entry.kind === "alert"), "Nog geen alarmen");
        $("#signal-count").textContent = signals.length ? `${signals.length} vandaag` : "";
    }
}

// ---------------------------------------------------------------------------------------------
// Messages to the app

function playHere(wav) {
    // Only outside the app: inside, the app plays alarms with its own sounds.
    new Audio(`data:audio/wav;base64,${wav}`).play().catch(() => {});
}

function sendSignal(instrument) {
    const trend = instrument.changeOver(20);
    const long = Math.random() < 0.75 ? trend >= 0 : trend < 0;
    const tf = pick(["5m", "15m", "1h", "4h"]);
    const confidence = 55 + Math.floor(Math.random() * 38);
    post({ type: "signal", side: long ? "long" : "short", symbol: instrument.symbol, tf, confidence });
    addToFeed({
        kind: "signal",
        badge: long ? "BUY" : "SELL",
        badgeClass: long ? "buy" : "sell",
        text: `${shortSymbol(instrument.symbol)} ${tf}`,
        detail: `${confidence}%`,
    });
}

// An alarm for the app: a notification, with a sound unless silent. The sound is the page's
// own beep when wav is set, else one of the app's tone bursts.
function sendAlert({ instrument, direction, tone, title, label, withWav, silent }) {
    const message = { type: "alert", symbol: instrument.symbol, direction, tone, label };
    if (title !== undefined) {
        message.title = title;
    }
    const wav = withWav || !appPlaysAlarms ? alarmWav(direction) : undefined;
    if (!appPlaysAlarms || silent) {
        message.sound = false;
    } else {
        message.sound = true;
        if (wav && withWav) {
            message.wav = wav;
        }
    }
    post(message);
    if (!insideApp && !silent) {
        playHere(wav);
    }
    addToFeed({
        kind: "alert",
        badge: direction === "down" ? "▼" : "▲",
        badgeClass: direction,
        text: title ?? `Alarm ${shortSymbol(instrument.symbol)}`,
        detail: label,
    });
}

function sendMarketAlert(instrument) {
    const move = instrument.changeOver(12);
    const direction = move >= 0 ? "up" : "down";
    const short = shortSymbol(instrument.symbol);
    const price = priceText.format(instrument.price);
    const silent = Math.random() < 0.15;
    if (Math.random() < 0.5) {
        sendAlert({
            instrument,
            direction,
            tone: "impulse",
            title: `${short} impuls ${direction === "up" ? "omhoog" : "omlaag"}`,
            label: `${percentText.format(move)} in 5 min · ${price}`,
            withWav: Math.random() < 0.5,
            silent,
        });
    } else {
        // Without a title: the app names it after the symbol.
        sendAlert({
            instrument,
            direction,
            tone: "plain",
            label: `Koers ${price} geraakt`,
            withWav: Math.random() < 0.5,
            silent,
        });
    }
}

function announceVideo(instrument) {
    if (appPlaysVideo) {
        post({ type: "videoSound" });
    }
    addToFeed({
        kind: "video",
        badge: "VIDEO",
        badgeClass: "info",
        text: `Video-analyse ${shortSymbol(instrument.symbol)}`,
        detail: pick(["4h", "1d"]),
    });
}

// Signals and alarms arrive every 20 to 40 seconds, the first one soon after opening.
function scheduleMarketEvents(delay) {
    setTimeout(() => {
        const instrument = market.get(pick(["BTC-USDT", "ETH-USDT"]));
        const roll = Math.random();
        if (roll < 0.45) {
            sendSignal(instrument);
        } else if (roll < 0.9) {
            sendMarketAlert(instrument);
        } else {
            announceVideo(instrument);
        }
        scheduleMarketEvents(20000 + Math.random() * 20000);
    }, delay);
}

// ---------------------------------------------------------------------------------------------
// The user's own price alarm

let priceAlarm = null;

// Reads a price as written in Dutch ("70.000" or "68.250,50") or with a decimal point.
function parsePrice(text) {
    let plain = text.replace(/\s/g, "");
    if (plain.includes(",")) {
        plain = plain.replace(/\./g, "").replace(",", ".");
    } else if (/^\d{1,3}(\.\d{3})+$/.test(plain)) {
        plain = plain.replace(/\./g, "");
    }
    return /^\d+(\.\d+)?$/.test(plain) ? Number(plain) : NaN;
}

function checkPriceAlarm(instrument) {
    if (!priceAlarm || instrument.symbol !== priceAlarm.symbol) {
        return;
    }
    const { level, direction } = priceAlarm;
    if (direction === "up" ? instrument.price >= level : instrument.price <= level) {
        priceAlarm = null;
        sendAlert({
            instrument,
            direction,
            tone: "plain",
            title: `${shortSymbol(instrument.symbol)} ${direction === "up" ? "boven" : "onder"} ${priceText.format(level)}`,
            label: `Koers ${priceText.format(instrument.price)}`,
            withWav: true,
        });
    }
}

function setUpAlarmForm() {
    const input = $("#alarm-level");
    const history = trackHistory(input);
    input.addEventListener("input", () => input.classList.remove("invalid"));
    $("#alarm-form").addEventListener("submit", (event) => {
        event.preventDefault();
        const level = parsePrice(input.value);
        if (!(level > 0)) {
            input.classList.add("invalid");
            return;
        }
        const instrument = market.get("BTC-USDT");
        priceAlarm = { symbol: instrument.symbol, level, direction: level >= instrument.price ? "up" : "down" };
        history.replace("");
        addToFeed({
            kind: "info",
            badge: "GEZET",
            badgeClass: "info",
            text: `BTC ${priceAlarm.direction === "up" ? "boven" : "onder"} ${priceText.format(level)}`,
        });
    });
}

// ---------------------------------------------------------------------------------------------
// Calls from the app

// Copies the selected quote when nothing else is selected; text selections are the platform's
// to copy, and pasting is left to the platform as well.
function copySelectedQuote() {
    const active = document.activeElement;
    if (active && (active.tagName === "INPUT" || active.tagName === "TEXTAREA")) {
        return false;
    }
    const selection = window.getSelection();
    if (selection && !selection.isCollapsed) {
        return false;
    }
    const instrument = market.get(chartSymbol);
    const text = `${instrument.symbol} ${instrument.price.toFixed(2)}`;
    let copied = false;
    const onCopy = (event) => {
        event.clipboardData.setData("text/plain", text);
        event.preventDefault();
        copied = true;
    };
    document.addEventListener("copy", onCopy);
    try {
        document.execCommand("copy");
    } finally {
        document.removeEventListener("copy", onCopy);
    }
    return copied;
}

window.cvNative = {
    setMode(next) {
        if (next !== "compact" && next !== "expanded") {
            return false;
        }
        applyMode(next);
        return true;
    },
    undo(redo) {
        return undoIn(document.activeElement, redo === true);
    },
    clip(command) {
        return command === "copy" ? copySelectedQuote() : false;
    },
};

// ---------------------------------------------------------------------------------------------
// Start

function describeCapabilities() {
    const label = $("#caps");
    if (!insideApp) {
        label.textContent = "browser";
        label.title = "Geen app: berichten worden niet verstuurd";
    } else {
        label.textContent = caps.length ? caps.join(" · ") : "geen extra's";
        label.title = "Wat de app aanbiedt (cvMacCaps)";
    }
}

function seedFeed() {
    // What the server would have shown from earlier today.
    const minutesAgo = (minutes) => new Date(Date.now() - minutes * 60000);
    feed.push(
        { kind: "signal", time: minutesAgo(7), badge: "BUY", badgeClass: "buy", text: "ETH 1h", detail: "68%" },
        { kind: "alert", time: minutesAgo(23), badge: "▲", badgeClass: "up", text: "BTC boven 68.000,00", detail: "Koers 68.012,40" },
    );
}

document.body.classList.toggle("standalone", !insideApp);
describeCapabilities();
seedFeed();
applyMode(mode);

for (const row of document.querySelectorAll(".quote")) {
    row.addEventListener("click", () => selectSymbol(row.dataset.symbol));
    row.addEventListener("keydown", (event) => event.key === "Enter" && selectSymbol(row.dataset.symbol));
}
for (const tab of document.querySelectorAll(".tab")) {
    tab.addEventListener("click", () => selectSymbol(tab.dataset.symbol));
}
$("#hide").addEventListener("click", () => post({ type: "hide" }));
$("#test-sound").addEventListener("click", () => {
    if (appPlaysAlarms) {
        post({ type: "sound", direction: "up", tone: "impulse" });
    } else if (!insideApp) {
        playHere(alarmWav("up"));
    }
});
trackHistory($("#notes"));
setUpAlarmForm();

for (const instrument of market.instruments.values()) {
    showQuote(instrument);
}
market.onTick((instrument) => {
    const previous = instrument.history[instrument.history.length - 2];
    post({ type: "price", symbol: instrument.symbol, price: instrument.price });
    showQuote(instrument, previous);
    checkPriceAlarm(instrument);
    redrawSoon(instrument.symbol);
});
// A page served with data-ticks on its root element moves that many prices a second.
market.start(Math.min(Number(document.documentElement.dataset.ticks) || 0, 100));
scheduleMarketEvents(6000 + Math.random() * 6000);

panels = watchPanels("[data-panel]");
window.addEventListener("resize", () => redrawSoon());
announceReady();
