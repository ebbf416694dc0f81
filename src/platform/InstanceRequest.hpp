#pragma once

namespace Corvanta {

// What a start of the application asks of the instance running in the session, or of the one
// this start becomes when none runs yet.
enum class InstanceRequest {
    // Opens the overlay when it is closed and closes it when it is open.
    toggle,
    // Opens the overlay; an open one stays open.
    show,
    // Closes the overlay; a closed one stays closed.
    hide,
    // Shows the preferences window.
    preferences,
    // Ends the running instance; never starts one.
    quit,
};

}  // namespace Corvanta
