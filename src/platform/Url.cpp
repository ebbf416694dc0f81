/*
 * Splits the text of an absolute URL into scheme, optional host and path, or gives nullopt when
 * the text breaks a rule. The text is checked for forbidden characters, then cut at its first
 * colon, and what follows is read as an authority only when it starts with two slashes. User info,
 * port, query and fragment are left out of the result.
 */
#include "platform/Url.hpp"

#include <algorithm>
#include <cctype>

namespace Corvanta {

namespace {

bool isSchemeCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

bool hasForbiddenCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Unsigned, so that bytes from 0x80 up do not compare as negative and fall under the 0x20
        // limit; UTF-8 text passes.
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' ||
               c == '^' || c == '`' || c == '{' || c == '|' || c == '}';
    });
}

}  // namespace

std::optional<Url> Url::parse(const std::string& text) {
    // Blanks, controls and characters no URL may hold make the text no URL at all.
    if (text.empty() || hasForbiddenCharacter(text)) {
        return std::nullopt;
    }
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0 ||
        std::isalpha(static_cast<unsigned char>(text[0])) == 0 ||
        !std::all_of(text.begin(), text.begin() + static_cast<long>(colon), isSchemeCharacter)) {
        return std::nullopt;
    }
    Url url;
    url.scheme = text.substr(0, colon);
    std::transform(url.scheme.begin(), url.scheme.end(), url.scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string rest = text.substr(colon + 1);
    const auto cut = rest.find_first_of("?#");
    std::string beforeQuery = cut == std::string::npos ? rest : rest.substr(0, cut);
    if (beforeQuery.rfind("//", 0) == 0) {
        const std::string authorityAndPath = beforeQuery.substr(2);
        const auto slash = authorityAndPath.find('/');
        std::string authority = authorityAndPath.substr(0, slash);
        url.path = slash == std::string::npos ? "" : authorityAndPath.substr(slash);
        if (const auto at = authority.rfind('@'); at != std::string::npos) {
            authority = authority.substr(at + 1);
        }
        std::string host;
        if (!authority.empty() && authority[0] == '[') {
            const auto close = authority.find(']');
            if (close == std::string::npos) {
                return std::nullopt;
            }
            // A bracketed address has colons of its own, so it is taken before the port split:
            // "[::1]:80" gives "::1".
            host = authority.substr(1, close - 1);
        } else {
            const auto portColon = authority.find(':');
            host = authority.substr(0, portColon);
            if (portColon != std::string::npos) {
                const std::string port = authority.substr(portColon + 1);
                if (!std::all_of(port.begin(), port.end(),
                                 [](unsigned char c) { return std::isdigit(c) != 0; })) {
                    return std::nullopt;
                }
            }
        }
        if (!host.empty()) {
            url.host = host;
        }
    } else {
        url.path = beforeQuery;
    }
    return url;
}

}  // namespace Corvanta
