#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Corvanta {

// Where a page comes from. Two pages share an origin only when all three parts are equal; the
// port is always filled in, with the scheme's default when the URL names none.
struct Origin {
    std::string scheme;
    std::string host;
    std::uint16_t port = 0;

    bool operator==(const Origin&) const = default;
};

// The parts of an absolute URL the application looks at. Only absolute URLs (with a scheme) parse.
//
// URLs are read the way the web view reads them, so that a server URL as the user typed it and the
// same address as the web view reports it back compare equal: hosts of http(s), ws(s) and ftp are
// lower-cased and mapped to ASCII (international names become punycode), IPv4 addresses written
// in any form the web view accepts become dotted decimal, and IPv6 addresses take their shortest
// form in brackets. Everything after the host is taken as written.
struct Url {
    std::string scheme;  // lower case
    std::optional<std::string> host;
    // Absent when the URL names no port or names the scheme's default one.
    std::optional<std::uint16_t> port;
    // Up to the query or fragment, not percent-decoded.
    std::string path;

    static std::optional<Url> parse(const std::string& text);

    // None for schemes whose pages have no origin of their own to compare (file:, about:, data:,
    // mailto: and schemes the web view does not know).
    std::optional<Origin> origin() const;
};

}  // namespace Corvanta
