#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/InstanceRequest.hpp"

namespace Corvanta {

// What the arguments of a start ask for. Read before anything else happens: help, the version
// and a mistake are answered without a display, a bus or a word to the running instance.
struct CommandLine {
    enum class Kind {
        // Start, or hand `request` to the running instance; without one it toggles the overlay.
        run,
        // Print `usage()` to standard output.
        help,
        // Print `versionLine()` to standard output.
        version,
        // Print `error` and `usage()` to standard error and exit with `usageExitStatus`.
        invalid,
    };

    Kind kind = Kind::run;
    std::optional<InstanceRequest> request;
    // One line naming what was wrong, for `invalid`.
    std::string error;

    // `arguments` without the program's own name. At most one request; help and the version
    // win over any request, a word the program does not know loses over everything.
    static CommandLine parse(const std::vector<std::string>& arguments);
    static std::string usage();
    static std::string versionLine();

    static constexpr int usageExitStatus = 2;
};

}  // namespace Corvanta
