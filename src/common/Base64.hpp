#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvanta {

// Standard Base64 with padding.
std::string encodeBase64(const std::vector<std::uint8_t>& bytes);

// Strict standard Base64: padding as the alphabet's rules demand and nothing else, so a line break
// or any other character outside the alphabet rejects the whole text rather than being skipped.
// Text that decodes to more than maximumBytes is refused, and text clearly too long for that
// before any work proportional to it.
std::optional<std::vector<std::uint8_t>> decodeBase64(const std::string& text,
                                                      std::size_t maximumBytes = SIZE_MAX);

}  // namespace Corvanta
