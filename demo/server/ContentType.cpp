/*
 * Maps a file name to a Content-Type by looking up its lower-cased extension in a fixed table; a
 * name without a dot, or with an extension the table lacks, gets application/octet-stream.
 */
#include "ContentType.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace Corvanta {

namespace {

struct Type {
    std::string_view extension;
    std::string_view contentType;
};

// Keep the extensions in lower case and without the dot: the lookup compares them exactly with
// lowered text, so "PNG" here would never match.
constexpr Type types[] = {
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"txt", "text/plain; charset=utf-8"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},
    {"mp3", "audio/mpeg"},
    {"woff2", "font/woff2"},
};

}  // namespace

std::string_view contentTypeFor(std::string_view fileName) {
    // Dropping the directories first keeps a dot in a folder name from counting: "v1.2/readme"
    // leaves "readme", which has no extension.
    const auto slash = fileName.rfind('/');
    const auto base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const auto dot = base.rfind('.');
    if (dot == std::string_view::npos) {
        return "application/octet-stream";
    }
    std::string extension(base.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const Type& type : types) {
        if (extension == type.extension) {
            return type.contentType;
        }
    }
    return "application/octet-stream";
}

}  // namespace Corvanta
