#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/HotKeyBackend.hpp"

namespace Corvanta::Fakes {

// A desktop with one grab per program: it holds what it was given unless the combination is
// taken by someone else, and a key press reaches the handler only for the combination held.
class FakeHotKeyBackend : public HotKeyBackend {
  public:
    using Combination = std::pair<std::uint32_t, std::uint32_t>;

    bool installHandler(std::function<void()> pressed) override {
        record("installHandler");
        if (!handlerWorks) {
            return false;
        }
        handler = std::move(pressed);
        return true;
    }
    bool registerCombination(std::uint32_t evdevCode, std::uint32_t modifiers) override {
        record("register " + std::to_string(evdevCode) + "/" + std::to_string(modifiers));
        if (takenElsewhere.count({evdevCode, modifiers}) != 0) {
            return false;
        }
        held = Combination{evdevCode, modifiers};
        return true;
    }
    void unregisterCombination() override {
        record("unregister");
        held.reset();
    }

    std::string desktopDescription() const override { return description; }
    void observeDescription(const std::function<void()>& changed) override {
        descriptionChanged = changed;
    }

    // The desktop names the combination it holds its own way, or stops naming it ("").
    void rename(const std::string& name) {
        description = name;
        if (descriptionChanged) {
            descriptionChanged();
        }
    }

    // The user presses a combination somewhere on the desktop: an evdev code and `ModifierFlag`s.
    void press(std::uint32_t evdevCode, std::uint32_t modifiers) const {
        if (held == Combination{evdevCode, modifiers} && handler) {
            handler();
        }
    }

    bool handlerWorks = true;
    std::set<Combination> takenElsewhere;
    std::optional<Combination> held;
    std::function<void()> handler;
    std::string description;
    std::function<void()> descriptionChanged;
    std::vector<std::string> calls;
    // A journal shared with other fakes, for the order of calls across them.
    std::vector<std::string>* journal = nullptr;

  private:
    void record(const std::string& call) {
        calls.push_back(call);
        if (journal != nullptr) {
            journal->push_back(call);
        }
    }
};

}  // namespace Corvanta::Fakes
