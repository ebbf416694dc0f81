#pragma once

#include <filesystem>
#include <string_view>

#include "platform/PrivateFiles.hpp"

namespace Corvanta {

// Replaces the file in one step: the bytes go to a fresh temporary file (mode 0600) in the same
// directory, reach the disk, and the temporary file is renamed over the target, so a link or
// someone else's file planted there is replaced, never written through, and readers see the old
// file or the new one, never a part of either. 0 on success or the errno of the step that failed.
int replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);

class PosixPrivateFiles : public PrivateFiles {
  public:
    bool replace(const std::string& path, std::string_view bytes) override {
        return replaceFileAtomically(path, bytes) == 0;
    }
};

}  // namespace Corvanta
