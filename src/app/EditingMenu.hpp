#pragma once

#include "platform/Menu.hpp"

namespace Corvanta {

// The "Wijzig" menu: the editing commands and their keys, which the application installs as its
// main menu and the overlay answers first. Built once; the same object every call.
const Menu& editingMenu();

}  // namespace Corvanta
