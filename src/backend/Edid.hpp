#pragma once

#include <optional>
#include <string>

#include "platform/KeyValueStore.hpp"

namespace Corvanta {

// A UUID text (36 characters, upper-case hexadecimal) that names one physical display, derived
// from its EDID block: manufacturer, product code, serial number and the serial-number text, so it
// survives restarts, reconnections and moves to another port. No value for data that is not EDID.
std::optional<std::string> displayUUIDFromEdid(const Bytes& edid);

}  // namespace Corvanta
