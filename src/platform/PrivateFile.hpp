#pragma once

#include <filesystem>
#include <string_view>

namespace Corvanta {

// Files the app writes for its user alone. Both writers create files with mode 0600 and never
// follow a symbolic link at the target, so a link planted there cannot redirect the write and no
// other user can read what is written. Each returns 0 on success or the errno of the step that
// failed.

// Replaces the file in one step: the bytes go to a fresh temporary file in the same directory,
// reach the disk, and the temporary file is renamed over the target. Readers see the old file or
// the new one, never a part of either.
int replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Writes the file in place, truncating what was there.
int writeFilePrivately(const std::filesystem::path& path, std::string_view bytes);

}  // namespace Corvanta
