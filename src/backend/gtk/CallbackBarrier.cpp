#include "backend/gtk/CallbackBarrier.hpp"

#include <string>

#include "backend/gtk/Syslog.hpp"

namespace Corvanta {

void logCallbackFailure(const char* callback, const char* reason) noexcept {
    try {
        // Callbacks have no owner to hand them a log; the system log is one per process anyway.
        static Syslog log;
        std::string line = std::string(callback) + " mislukt";
        if (reason != nullptr) {
            line += std::string(": ") + reason;
        }
        log.log(line);
    } catch (...) {
        // Out of memory while reporting: nothing is left that could report it.
    }
}

}  // namespace Corvanta
