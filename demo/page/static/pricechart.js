// Price lines on a canvas: the sparklines beside each quote and the large chart.

function cssColor(element, name) {
    return getComputedStyle(element).getPropertyValue(name).trim();
}

// Sizes the canvas's backing store to its laid-out size at the screen's pixel density; returns
// the drawing context in CSS pixels, or null while the canvas is not laid out.
function prepare(canvas) {
    const scale = window.devicePixelRatio || 1;
    const width = canvas.clientWidth;
    const height = canvas.clientHeight;
    if (width === 0 || height === 0) {
        return null;
    }
    if (canvas.width !== Math.round(width * scale) || canvas.height !== Math.round(height * scale)) {
        canvas.width = Math.round(width * scale);
        canvas.height = Math.round(height * scale);
    }
    const context = canvas.getContext("2d");
    context.setTransform(scale, 0, 0, scale, 0, 0);
    context.clearRect(0, 0, width, height);
    return { context, width, height };
}

function bounds(values) {
    let low = Math.min(...values);
    let high = Math.max(...values);
    if (high - low < 1e-9) {
        low -= 1;
        high += 1;
    }
    return { low, high };
}

export function drawSparkline(canvas, values) {
    const surface = prepare(canvas);
    if (!surface || values.length < 2) {
        return;
    }
    const { context, width, height } = surface;
    const { low, high } = bounds(values);
    const rising = values[values.length - 1] >= values[0];
    context.beginPath();
    values.forEach((value, i) => {
        const x = (i / (values.length - 1)) * width;
        const y = 2 + (1 - (value - low) / (high - low)) * (height - 4);
        i === 0 ? context.moveTo(x, y) : context.lineTo(x, y);
    });
    context.lineWidth = 1.5;
    context.lineJoin = "round";
    context.strokeStyle = cssColor(canvas, rising ? "--up" : "--down");
    context.stroke();
}

export function drawChart(canvas, values, format) {
    const surface = prepare(canvas);
    if (!surface || values.length < 2) {
        return;
    }
    const { context, width, height } = surface;
    const axis = 74;
    const plotWidth = width - axis;
    const { low, high } = bounds(values);
    const padding = (high - low) * 0.08;
    const top = high + padding;
    const bottom = low - padding;
    const yOf = (value) => (1 - (value - bottom) / (top - bottom)) * height;
    const xOf = (i) => (i / (values.length - 1)) * plotWidth;

    context.font = "11px system-ui, Cantarell, sans-serif";
    context.textBaseline = "middle";
    context.fillStyle = cssColor(canvas, "--muted");
    context.strokeStyle = cssColor(canvas, "--rule");
    context.lineWidth = 1;
    const last = values[values.length - 1];
    const lastY = yOf(last);
    for (let i = 1; i < 5; i++) {
        const value = bottom + ((top - bottom) * i) / 5;
        const y = Math.round(yOf(value)) + 0.5;
        context.beginPath();
        context.moveTo(0, y);
        context.lineTo(plotWidth, y);
        context.stroke();
        // The last price's label below takes precedence over a grid label it would cover.
        if (Math.abs(y - lastY) > 14) {
            context.fillText(format(value), plotWidth + 8, y);
        }
    }

    const accent = cssColor(canvas, "--accent");
    context.beginPath();
    values.forEach((value, i) => (i === 0 ? context.moveTo(xOf(i), yOf(value)) : context.lineTo(xOf(i), yOf(value))));
    context.lineWidth = 1.75;
    context.lineJoin = "round";
    context.strokeStyle = accent;
    context.stroke();
    context.lineTo(plotWidth, height);
    context.lineTo(0, height);
    context.closePath();
    context.fillStyle = cssColor(canvas, "--chart-fill");
    context.fill();

    // The last price, marked on the axis as trading charts do.
    const y = lastY;
    context.setLineDash([3, 3]);
    context.strokeStyle = accent;
    context.beginPath();
    context.moveTo(0, y);
    context.lineTo(plotWidth, y);
    context.stroke();
    context.setLineDash([]);
    context.fillStyle = accent;
    context.beginPath();
    context.roundRect(plotWidth + 2, y - 9, axis - 4, 18, 5);
    context.fill();
    context.fillStyle = "#fff";
    context.fillText(format(last), plotWidth + 8, y);
}
