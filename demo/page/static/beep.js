// Alarm beeps made in the page: a short sine glide as a 16-bit mono PCM WAV file, sent to the app
// as Base64 so that an alarm can carry its own sound.

const RATE = 22050;

// A tone gliding from one frequency to another, with short fades so it starts and ends
// without a click.
export function beepWav({ from = 880, to = 1320, seconds = 0.2, volume = 0.45 } = {}) {
    const samples = Math.round(seconds * RATE);
    const fade = Math.round(0.008 * RATE);
    const bytes = new Uint8Array(44 + samples * 2);
    const view = new DataView(bytes.buffer);
    const text = (offset, value) => [...value].forEach((c, i) => view.setUint8(offset + i, c.charCodeAt(0)));

    text(0, "RIFF");
    view.setUint32(4, 36 + samples * 2, true);
    text(8, "WAVE");
    text(12, "fmt ");
    view.setUint32(16, 16, true); // size of the format chunk
    view.setUint16(20, 1, true); // PCM
    view.setUint16(22, 1, true); // mono
    view.setUint32(24, RATE, true);
    view.setUint32(28, RATE * 2, true); // bytes per second
    view.setUint16(32, 2, true); // bytes per frame
    view.setUint16(34, 16, true); // bits per sample
    text(36, "data");
    view.setUint32(40, samples * 2, true);

    let phase = 0;
    for (let i = 0; i < samples; i++) {
        const frequency = from + ((to - from) * i) / samples;
        phase += (2 * Math.PI * frequency) / RATE;
        const envelope = Math.min(1, i / fade, (samples - 1 - i) / fade);
        view.setInt16(44 + i * 2, Math.round(Math.sin(phase) * envelope * volume * 32767), true);
    }
    return bytes;
}

export function base64(bytes) {
    let binary = "";
    // In slices: String.fromCharCode takes its bytes as arguments, and arguments are limited.
    for (let i = 0; i < bytes.length; i += 0x8000) {
        binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
}

// Rising for a move up, falling for a move down.
export function alarmWav(direction) {
    return base64(direction === "down" ? beepWav({ from: 1320, to: 660 }) : beepWav({ from: 660, to: 1320 }));
}
