// Undo and redo for the page's own text fields. The page keeps the history itself, so that the
// app's undo call and the field's own undo shortcut step through the same states.

const LIMIT = 100;
// Typing in one run, without a pause this long, is undone as one step, as in a text editor.
const RUN_MS = 1000;

class TextHistory {
    constructor(field) {
        this.field = field;
        this.states = [this.capture()];
        this.index = 0;
        this.lastType = null;
        this.lastTime = 0;
        field.addEventListener("beforeinput", (event) => {
            if (event.inputType === "historyUndo" || event.inputType === "historyRedo") {
                event.preventDefault();
                this.step(event.inputType === "historyRedo");
            }
        });
        field.addEventListener("input", (event) => this.record(event.inputType));
    }

    capture() {
        return { value: this.field.value, start: this.field.selectionStart, end: this.field.selectionEnd };
    }

    record(type) {
        const now = Date.now();
        const continuesRun =
            type === "insertText" && this.lastType === "insertText" && now - this.lastTime < RUN_MS && this.index > 0;
        this.states.length = this.index + 1;
        if (continuesRun) {
            this.states[this.index] = this.capture();
        } else {
            this.states.push(this.capture());
            this.index++;
            if (this.states.length > LIMIT) {
                this.states.shift();
                this.index--;
            }
        }
        this.lastType = type;
        this.lastTime = now;
    }

    // Changes the field as the page's own edit (clearing it after use), undoable like typing.
    replace(value) {
        this.field.value = value;
        this.record("replace");
    }

    step(redo) {
        const target = this.index + (redo ? 1 : -1);
        this.lastType = null;
        if (target < 0 || target >= this.states.length) {
            return;
        }
        this.index = target;
        const state = this.states[target];
        this.field.value = state.value;
        this.field.setSelectionRange(state.start, state.end);
    }
}

const histories = new WeakMap();

export function trackHistory(field) {
    const history = new TextHistory(field);
    histories.set(field, history);
    return history;
}

// Undoes or redoes in the given element when it is one of the page's fields; true when the page
// took the command (also when there was nothing left to undo: the field's history is the
// page's, and the platform's own undo would only get it out of step).
export function undoIn(element, redo) {
    const history = element ? histories.get(element) : undefined;
    if (!history) {
        return false;
    }
    history.step(redo);
    return true;
}
