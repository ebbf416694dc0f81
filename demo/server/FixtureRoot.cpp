/*
 * Turns a request path into a regular file below one directory, and reads files up to a size
 * limit. The root is made canonical once, when it is opened; each candidate is made canonical
 * before the containment check, so neither side of that comparison still holds links or "..".
 * Every failure comes back as an empty optional.
 */
#include "FixtureRoot.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace Corvanta {

namespace fs = std::filesystem;

std::optional<FixtureRoot> FixtureRoot::open(const fs::path& directory) {
    std::error_code error;
    fs::path canonical = fs::canonical(directory, error);
    if (error || !fs::is_directory(canonical, error)) {
        return std::nullopt;
    }
    return FixtureRoot(std::move(canonical));
}

bool FixtureRoot::contains(const fs::path& canonicalPath) const {
    // Compared element by element: a plain text prefix would let "/srv/site-private" pass
    // for a root of "/srv/site".
    return std::mismatch(directory_.begin(), directory_.end(), canonicalPath.begin(),
                         canonicalPath.end())
               .first == directory_.end();
}

std::optional<FixtureFile> FixtureRoot::resolve(std::string_view requestPath) const {
    if (requestPath.empty() || requestPath.front() != '/' ||
        requestPath.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    // Appending an absolute path would replace the root, so every leading slash goes.
    const auto firstNonSlash = requestPath.find_first_not_of('/');
    const std::string_view relative = firstNonSlash == std::string_view::npos
                                          ? std::string_view()
                                          : requestPath.substr(firstNonSlash);
    const fs::path named = directory_ / fs::path(relative);

    std::error_code error;
    fs::path candidate = named;
    // With a root of /srv/site, "/" becomes /srv/site/index.html, and "/login" becomes
    // /srv/site/login.html only if nothing named login exists.
    if (fs::is_directory(named, error)) {
        candidate = named / "index.html";
    } else if (!fs::exists(named, error) && !named.has_extension()) {
        candidate += ".html";
    }

    // This fails for a missing file and follows links, so a link leading out of the root is
    // rejected by contains().
    const fs::path canonical = fs::canonical(candidate, error);
    if (error || !contains(canonical) || !fs::is_regular_file(canonical, error)) {
        return std::nullopt;
    }
    return FixtureFile{canonical, candidate};
}

std::optional<std::string> readFile(const fs::path& path, std::size_t maxBytes) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    std::string content;
    char buffer[16384];
    // The last read usually comes up short and fails, yet gcount() still reports its bytes;
    // without that test the file's tail would be lost.
    while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
        content.append(buffer, static_cast<std::size_t>(stream.gcount()));
        // Checked after each block, so a file of exactly maxBytes passes.
        if (content.size() > maxBytes) {
            return std::nullopt;
        }
    }
    if (stream.bad()) {
        return std::nullopt;
    }
    return content;
}

}  // namespace Corvanta
