// A simulated market: prices that move like the real ones, without a feed. Each symbol follows a
// random walk in log price with occasional impulses, and keeps a short history for charts.

const HISTORY = 720;

function gaussian() {
    // Box-Muller; 1 - random() keeps the logarithm away from zero.
    return Math.sqrt(-2 * Math.log(1 - Math.random())) * Math.cos(2 * Math.PI * Math.random());
}

export const SYMBOLS = [
    { symbol: "BTC-USDT", name: "Bitcoin", start: 68240, volatility: 0.00035 },
    { symbol: "ETH-USDT", name: "Ether", start: 3528, volatility: 0.0005 },
];

class Instrument {
    constructor({ symbol, name, start, volatility }) {
        this.symbol = symbol;
        this.name = name;
        this.volatility = volatility;
        this.price = start;
        this.open = start;
        this.history = [];
        this.impulse = null;
    }

    step() {
        let move = gaussian() * this.volatility;
        // Now and then the market runs for a few ticks in one direction.
        if (!this.impulse && Math.random() < 0.004) {
            this.impulse = { ticks: 4 + Math.floor(Math.random() * 6), drift: (Math.random() < 0.5 ? -1 : 1) * this.volatility * 4 };
        }
        if (this.impulse) {
            move += this.impulse.drift;
            if (--this.impulse.ticks === 0) {
                this.impulse = null;
            }
        }
        this.price = Math.round(this.price * Math.exp(move) * 100) / 100;
        this.history.push(this.price);
        if (this.history.length > HISTORY) {
            this.history.shift();
        }
    }

    // Relative change since the session opened.
    get change() {
        return this.price / this.open - 1;
    }

    // Relative change over the last n ticks.
    changeOver(ticks) {
        const past = this.history[Math.max(0, this.history.length - 1 - ticks)];
        return past ? this.price / past - 1 : 0;
    }
}

export class Market {
    constructor(symbols = SYMBOLS) {
        this.instruments = new Map(symbols.map((definition) => [definition.symbol, new Instrument(definition)]));
        this.listeners = [];
        // A history to draw from the first frame on, ending where the live prices begin.
        for (const instrument of this.instruments.values()) {
            for (let i = 0; i < HISTORY / 2; i++) {
                instrument.step();
            }
            instrument.open = instrument.history[0];
        }
    }

    get(symbol) {
        return this.instruments.get(symbol);
    }

    onTick(listener) {
        this.listeners.push(listener);
    }

    // A few updates a second, at uneven intervals, each moving one or both symbols. Given a
    // rate, exactly that many updates a second instead, one symbol each, in turn: a steady load
    // to measure the page under.
    start(rate = 0) {
        if (rate > 0) {
            const instruments = [...this.instruments.values()];
            let next = 0;
            setInterval(() => {
                const instrument = instruments[next++ % instruments.length];
                instrument.step();
                this.listeners.forEach((listener) => listener(instrument));
            }, 1000 / rate);
            return;
        }
        const tick = () => {
            for (const instrument of this.instruments.values()) {
                if (Math.random() < 0.7) {
                    instrument.step();
                    this.listeners.forEach((listener) => listener(instrument));
                }
            }
            setTimeout(tick, 250 + Math.random() * 350);
        };
        tick();
    }
}
