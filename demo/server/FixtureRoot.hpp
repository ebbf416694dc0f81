#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Corvanta {

// A file a request named under the root.
struct FixtureFile {
    // Where the content is: the canonical path, inside the root.
    std::filesystem::path location;
    // The name the request gave it (after completion to index.html or ".html"); its extension
    // decides the content type, also when the file is a symbolic link to another name.
    std::filesystem::path requested;
};

// A directory whose files the server hands out as they are, for test pages. Request paths come
// from the network: a path is answered only when the file it resolves to, after "..", symbolic
// links and percent-decoding (done by the HTTP layer), still lies inside the directory.
class FixtureRoot {
  public:
    // The root for an existing directory; nothing when it does not exist or is no directory.
    static std::optional<FixtureRoot> open(const std::filesystem::path& directory);

    // The regular file a decoded request path names, or nothing. A directory stands for its
    // index.html, and a path without extension may name a ".html" file, so that a test page can
    // sit where the app expects "/overlay" or "/login".
    std::optional<FixtureFile> resolve(std::string_view requestPath) const;

    const std::filesystem::path& directory() const { return directory_; }

  private:
    explicit FixtureRoot(std::filesystem::path canonicalDirectory)
        : directory_(std::move(canonicalDirectory)) {}

    bool contains(const std::filesystem::path& canonicalPath) const;

    std::filesystem::path directory_;
};

// The whole content of a file, or nothing when it cannot be read or exceeds maxBytes.
std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t maxBytes);

}  // namespace Corvanta
