#pragma once

#include <exception>
#include <utility>

namespace Corvanta {

// The one place where an exception thrown by our code meets a C library's callback (GLib, GTK,
// WebKit, GDBus, Xlib): it stops there, since unwinding through C frames is undefined, and is
// reported to the system log with the name of the callback it ended.
void logCallbackFailure(const char* callback, const char* reason) noexcept;

template <typename Work>
void guardCallback(const char* callback, Work&& work) noexcept {
    try {
        std::forward<Work>(work)();
    } catch (const std::exception& error) {
        logCallbackFailure(callback, error.what());
    } catch (...) {
        logCallbackFailure(callback, nullptr);
    }
}

// As above for a callback that owes its caller an answer: the fallback when the work failed.
template <typename Result, typename Work>
Result guardCallback(const char* callback, Result fallback, Work&& work) noexcept {
    try {
        return std::forward<Work>(work)();
    } catch (const std::exception& error) {
        logCallbackFailure(callback, error.what());
    } catch (...) {
        logCallbackFailure(callback, nullptr);
    }
    return fallback;
}

}  // namespace Corvanta
