#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/KeyboardLayout.hpp"
#include "platform/LoginItems.hpp"
#include "platform/ModalAlert.hpp"

namespace Corvanta::Fakes {

// A login item that changes status as asked, or fails with the text in `failure`.
class FakeLoginItems : public LoginItems {
  public:
    LoginItemStatus status() const override { return current; }
    std::optional<std::string> registerItem() override {
        calls.push_back("register");
        return change(LoginItemStatus::enabled);
    }
    std::optional<std::string> unregisterItem() override {
        calls.push_back("unregister");
        return change(LoginItemStatus::notRegistered);
    }

    LoginItemStatus current = LoginItemStatus::notRegistered;
    std::optional<std::string> failure;
    std::vector<std::string> calls;

  private:
    std::optional<std::string> change(LoginItemStatus next) {
        if (failure) {
            return failure;
        }
        current = next;
        return std::nullopt;
    }
};

// Records every alert; each stays open until the test dismisses it.
class FakeModalAlert : public ModalAlert {
  public:
    struct Shown {
        std::string message;
        std::string informativeText;
        std::function<void()> dismissed;
    };
    void show(const std::string& message, const std::string& informativeText,
              std::function<void()> dismissed) override {
        shown.push_back({message, informativeText, std::move(dismissed)});
    }
    // The user dismisses the alert shown last.
    void dismiss() {
        auto dismissed = std::exchange(shown.back().dismissed, nullptr);
        if (dismissed) {
            dismissed();
        }
    }
    std::vector<Shown> shown;
};

// A layout that types what `keys` says; every other key types nothing.
class FakeKeyboardLayout : public KeyboardLayout {
  public:
    std::string unmodifiedText(std::uint32_t evdevCode) const override {
        const auto key = keys.find(evdevCode);
        return key == keys.end() ? std::string() : key->second;
    }
    void observeChanges(std::function<void()> changed) override {
        observers.push_back(std::move(changed));
    }
    // The user switches to a layout that types what `newKeys` says.
    void switchTo(std::map<std::uint32_t, std::string> newKeys) {
        keys = std::move(newKeys);
        for (const auto& observer : observers) {
            observer();
        }
    }
    // By evdev code: KEY_T and KEY_A.
    std::map<std::uint32_t, std::string> keys{{20, "t"}, {30, "a"}};
    std::vector<std::function<void()>> observers;
};

}  // namespace Corvanta::Fakes
