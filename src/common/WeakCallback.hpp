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

// A weak reference to an owner boxed for the user data of a C callback, which carries one
// pointer. The box is freed by the callback's release function, or taken back by a one-shot
// callback; an owner that is gone by the time the callback runs locks to nothing.
template <typename Owner>
struct WeakBox {
    using Ref = std::weak_ptr<Owner>;

    static void* hold(Ref owner) { return new Ref(std::move(owner)); }
    static std::shared_ptr<Owner> lock(void* box) { return static_cast<Ref*>(box)->lock(); }
    static std::unique_ptr<Ref> take(void* box) {
        return std::unique_ptr<Ref>(static_cast<Ref*>(box));
    }
    static void release(void* box) { delete static_cast<Ref*>(box); }
};

}  // namespace Corvanta
