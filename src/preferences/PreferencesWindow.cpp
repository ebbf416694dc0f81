#include "preferences/PreferencesWindow.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "common/WeakCallback.hpp"
#include "hotkey/HotKey.hpp"
#include "settings/KeyCodes.hpp"

namespace Corvanta {

namespace {

bool isBlank(UChar32 c) {
    return c == '\t' || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR);
}

}  // namespace

std::shared_ptr<PreferencesWindow> PreferencesWindow::create(std::function<void()> onChange,
                                                             Services services) {
    std::shared_ptr<PreferencesWindow> window(
        new PreferencesWindow(std::move(onChange), std::move(services)));
    window->connect();
    return window;
}

PreferencesWindow::PreferencesWindow(std::function<void()> onChange, Services services)
    : onChange(std::move(onChange)), services(std::move(services)) {
    // The field shows the URL in effect, which may come from the environment, and is filled only
    // here: text typed and not saved is still there the next time the window shows.
    this->services.view->setFieldText(this->services.settings.serverURL());
    showStoredCombination();
}

PreferencesWindow::~PreferencesWindow() {
    if (state == Recording::running) {
        services.application.setKeyInterceptor({});
    }
}

void PreferencesWindow::connect() {
    const std::weak_ptr<PreferencesWindow> weak = weak_from_this();
    services.view->setActions(PreferencesView::Actions{
        whileAlive(weak, &PreferencesWindow::record),
        whileAlive(weak, &PreferencesWindow::saveTapped),
        whileAlive(weak, &PreferencesWindow::windowClosed),
    });
}

void PreferencesWindow::show() {
    services.view->present();
}

void PreferencesWindow::record() {
    services.view->setKeyButtonTitle(recordingTitle);
    // Installing the interceptor replaces one that a previous click installed.
    state = Recording::running;
    services.application.setKeyInterceptor([weak = weak_from_this()](const KeyEvent& press) {
        if (auto self = weak.lock()) {
            return self->keyPressedWhileRecording(press);
        }
        return false;
    });
}

bool PreferencesWindow::keyPressedWhileRecording(const KeyEvent& press) {
    if (state != Recording::running) {
        return false;
    }
    const std::uint32_t modifiers = HotKey::carbonModifiers(press.modifiers);
    // Plain keys are swallowed, Escape, Return and Tab among them: a recording ends only with a
    // combination, so typing in the field cannot end it by accident.
    if (modifiers == 0) {
        return true;
    }
    // A key whose position has no stored code could never be registered; waiting for another
    // is kinder than storing a combination that does nothing.
    const auto keyCode = keyCodeForEvdev(press.evdevCode);
    if (!keyCode) {
        return true;
    }
    services.settings.setHotKeyCode(*keyCode);
    services.settings.setHotKeyModifiers(modifiers);
    showStoredCombination();
    state = Recording::idle;
    services.application.setKeyInterceptor({});
    if (onChange) {
        onChange();
    }
    return true;
}

void PreferencesWindow::saveTapped() {
    endRecording();
    const std::string text = trimmedBlanks(services.view->fieldText());
    if (Settings::isServerURL(text)) {
        services.settings.setServerURL(text);
    }
    if (onChange) {
        onChange();
    }
    services.view->close();
}

void PreferencesWindow::windowClosed() {
    endRecording();
}

void PreferencesWindow::endRecording() {
    if (state != Recording::running) {
        return;
    }
    state = Recording::idle;
    services.application.setKeyInterceptor({});
    showStoredCombination();
}

void PreferencesWindow::hotKeyRenamed() {
    if (state == Recording::idle) {
        showStoredCombination();
    }
}

void PreferencesWindow::showStoredCombination() {
    services.view->setKeyButtonTitle(
        HotKey::shownCombination(services.hotKeys, services.settings.hotKeyCode(),
                                 services.settings.hotKeyModifiers(), services.keyboard));
}

std::string PreferencesWindow::trimmedBlanks(const std::string& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0;
    while (begin < length) {
        std::int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (!isBlank(c)) {
            break;
        }
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        std::int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, begin, previous, c);
        if (!isBlank(c)) {
            break;
        }
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace Corvanta
