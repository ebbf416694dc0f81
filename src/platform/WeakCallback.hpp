#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace Corvanta {

// A callback that runs `action` on its owner while the owner lives and does nothing once it is
// gone. The callback holds only a weak reference, so handing it to a longer-lived party (a
// window, a menu, the main loop) never keeps the owner alive nor calls into a freed one. `action`
// is a member function or anything else invocable with the owner first, then the callback's own
// arguments.
template <typename Owner, typename Action>
auto whileAlive(std::weak_ptr<Owner> owner, Action action) {
    return [owner = std::move(owner), action = std::move(action)](auto&&... arguments) {
        if (auto self = owner.lock()) {
            std::invoke(action, *self, std::forward<decltype(arguments)>(arguments)...);
        }
    };
}

}  // namespace Corvanta
