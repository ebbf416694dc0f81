#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/HotKeyBackend.hpp"

namespace Corvanta {

// The combination as passive key grabs on the root window, made on GDK's own connection so the
// presses they bring arrive through GDK's event filters on the main loop. Num Lock and Caps Lock
// change the modifier state the server matches against, so each combination is grabbed four
// times, once for every state of those two locks.
class X11HotKeyBackend : public HotKeyBackend {
  public:
    X11HotKeyBackend();
    ~X11HotKeyBackend() override;

    X11HotKeyBackend(const X11HotKeyBackend&) = delete;
    X11HotKeyBackend& operator=(const X11HotKeyBackend&) = delete;

    bool installHandler(std::function<void()> pressed) override;
    bool registerCombination(std::uint32_t evdevCode, std::uint32_t modifiers) override;
    void unregisterCombination() override;

    struct State;

  private:
    std::unique_ptr<State> state;
};

}  // namespace Corvanta
