#pragma once

#include <string_view>

namespace Corvanta {

// The Content-Type for a file, chosen by its extension. Pages and scripts must carry their real
// types: a web view downloads what it cannot show, and refuses a module script sent as text.
std::string_view contentTypeFor(std::string_view fileName);

}  // namespace Corvanta
