// Live figures on the browser pages, from the same simulated market as the overlay.

import { Market } from "./market.js";
import { drawChart } from "./pricechart.js";

const market = new Market();
const priceText = new Intl.NumberFormat("nl-NL", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const axisText = new Intl.NumberFormat("nl-NL", { maximumFractionDigits: 0 });

function show(instrument) {
    for (const element of document.querySelectorAll(`[data-live-price="${instrument.symbol}"]`)) {
        element.textContent = priceText.format(instrument.price);
    }
    for (const canvas of document.querySelectorAll(`[data-live-chart="${instrument.symbol}"]`)) {
        drawChart(canvas, instrument.history, (value) => (value >= 1000 ? axisText.format(value) : priceText.format(value)));
    }
}

market.instruments.forEach(show);
market.onTick(show);
market.start();
window.addEventListener("resize", () => market.instruments.forEach(show));
