#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Application.hpp"
#include "platform/Editing.hpp"
#include "platform/HotKeyBackend.hpp"
#include "platform/KeyboardLayout.hpp"
#include "platform/PreferencesView.hpp"
#include "settings/Settings.hpp"

namespace Corvanta {

// The window in which the user changes the server URL and records a new global hot key. A
// recorded combination is stored at once; the URL when the user saves. After either, `onChange`
// runs so that the owner can apply the new settings.
class PreferencesWindow : public std::enable_shared_from_this<PreferencesWindow> {
  public:
    struct Services {
        Settings& settings;
        const KeyboardLayout& keyboard;
        // Asked for the desktop's own name of the combination it holds.
        const HotKeyBackend& hotKeys;
        // Lends the window every key press of the application while a recording runs.
        Application& application;
        std::unique_ptr<PreferencesView> view;
    };

    // Whether a recording of a new combination is waiting for its key press.
    enum class Recording { idle, running };

    static constexpr const char* recordingTitle = "Druk een toetscombinatie\u2026";

    // Fills the window from the stored settings; it stays hidden until `show()`.
    static std::shared_ptr<PreferencesWindow> create(std::function<void()> onChange,
                                                     Services services);
    ~PreferencesWindow();

    PreferencesWindow(const PreferencesWindow&) = delete;
    PreferencesWindow& operator=(const PreferencesWindow&) = delete;

    void show();
    // The key button: waits for the next key press with a modifier, in any window of the
    // application. A second click starts over; there is never more than one recording.
    void record();
    // The save button: stores the URL when it is a server URL (see Settings::isServerURL), tells
    // the owner and closes.
    void saveTapped();

    // The desktop gave the combination another name; the key button shows it unless a recording
    // is waiting for its key press.
    void hotKeyRenamed();

    Recording recording() const { return state; }

    // The text with blanks and tabs (Unicode space separators and the tab) taken off both ends;
    // line breaks stay.
    static std::string trimmedBlanks(const std::string& text);

  private:
    PreferencesWindow(std::function<void()> onChange, Services services);
    void connect();
    // The user closed the window.
    void windowClosed();
    // A key press while a recording runs; true when it goes nowhere else.
    bool keyPressedWhileRecording(const KeyEvent& press);
    void showStoredCombination();
    // Ends a running recording and puts the stored combination back on the button, so that no
    // key press after the window has gone away silently becomes the new hot key.
    void endRecording();

    std::function<void()> onChange;
    Services services;
    Recording state = Recording::idle;
};

}  // namespace Corvanta
