/*
 * Splits the text of an address into scheme, host, port and path, and brings the parts that decide
 * an origin to one spelling. Url::parse cleans the text and looks the scheme up in a fixed table,
 * which chooses the host rules: specialHost for listed schemes, opaqueHost for others. Special
 * hosts are percent-decoded, mapped to ASCII and, when the last label is numeric, rewritten as
 * dotted IPv4; bracketed hosts go through ipv6Pieces and ipv6Text. A host or port that breaks its
 * rules refuses the whole URL. Url::origin puts back the default port that parsing left out.
 */
#include "common/Url.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace Corvanta {

namespace {

// The schemes whose URLs have a host that is a domain or an address, with their default ports.
struct SpecialScheme {
    std::string_view name;
    // Empty only for file, which for that reason gets no origin in Url::origin.
    std::optional<std::uint16_t> defaultPort;
};

constexpr SpecialScheme specialSchemes[] = {
    {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}, {"file", std::nullopt},
};

// Names are compared byte for byte, so the scheme must already be in lower case. The result points
// into the static table and stays valid; null means a scheme outside it.
const SpecialScheme* specialScheme(std::string_view scheme) {
    for (const SpecialScheme& special : specialSchemes) {
        if (special.name == scheme) {
            return &special;
        }
    }
    return nullptr;
}

bool isAsciiAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isAsciiHexDigit(char c) {
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string asciiLowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), asciiLower);
    return result;
}

// Does not check its input, so callers test for a hexadecimal digit first. 'F' is lowered to 'f'
// and gives 5 + 10 = 15.
int hexValue(char c) {
    if (isAsciiDigit(c)) {
        return c - '0';
    }
    return asciiLower(c) - 'a' + 10;
}

bool isSchemeCharacter(char c) {
    return isAsciiAlpha(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.';
}

bool isForbiddenHostCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' ||
           c == ':' || c == '<' || c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' ||
           c == ']' || c == '^' || c == '|';
}

// A percent sign is refused here but not in an opaque host, whose escapes stay as written. A
// domain is already decoded when this is asked, so one that is left, as from "%25", is refused.
bool isForbiddenDomainCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return isForbiddenHostCharacter(c) || u <= 0x1F || c == '%' || u == 0x7F;
}

// What a user's copy and paste adds around an address, and the line breaks inside a wrapped
// one, are no part of it.
std::string withoutSurroundingsAndBreaks(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) {
        ++begin;
    }
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) {
        --end;
    }
    std::string result;
    result.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        // Only tabs and line breaks vanish from the middle; an inner space stays, and in a host it
        // is refused later.
        if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') {
            result += text[i];
        }
    }
    return result;
}

std::string percentDecoded(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Without two hexadecimal digits after it, the percent sign is copied as it stands. The
        // text is decoded just once: "%2541" becomes "%41", not "A".
        if (text[i] == '%' && i + 2 < text.size() && isAsciiHexDigit(text[i + 1]) &&
            isAsciiHexDigit(text[i + 2])) {
            result += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

// ---- IPv4 ----------------------------------------------------------------------------------

// One dotted part: decimal, octal after a leading 0, hexadecimal after 0x. Values beyond what
// any address can hold are all alike, so they stop growing there.
std::optional<std::uint64_t> ipv4Number(std::string_view part) {
    if (part.empty()) {
        return std::nullopt;
    }
    int radix = 10;
    // A lone "0" is too short for either prefix and stays decimal. "0x" with nothing after it
    // leaves an empty part, whose value is 0.
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    constexpr std::uint64_t beyondAnyAddress = std::uint64_t{1} << 40;
    std::uint64_t value = 0;
    for (char c : part) {
        const bool valid = radix == 16  ? isAsciiHexDigit(c)
                           : radix == 8 ? (c >= '0' && c <= '7')
                                        : isAsciiDigit(c);
        if (!valid) {
            return std::nullopt;
        }
        // The cap of 2^40 lies above 2^32, the largest bound ipv4Address tests, so a capped value
        // is still refused. One more multiplication by 16 fits 64 bits, however long the part is.
        value = std::min(
            value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(hexValue(c)),
            beyondAnyAddress);
    }
    return value;
}

// Gives at least one part, so callers may use back(): an empty host yields one empty part, and
// "a.b." yields "a", "b" and an empty one.
std::vector<std::string_view> dottedParts(std::string_view host) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = host.find('.', start);
        parts.push_back(host.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

// A host whose last label is a number is an IPv4 address, or no host at all.
bool endsInNumber(std::string_view host) {
    auto parts = dottedParts(host);
    // One trailing dot is ignored, so "1.2.3.4." still counts as numeric.
    if (parts.back().empty()) {
        if (parts.size() == 1) {
            return false;
        }
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    // Digits alone are enough, even where ipv4Number refuses them: "a.09" holds no valid octal
    // number, yet counts as numeric so that specialHost refuses it instead of taking it for a
    // domain. The call below adds hexadecimal labels such as "0x1f".
    if (!last.empty() && std::all_of(last.begin(), last.end(), isAsciiDigit)) {
        return true;
    }
    return ipv4Number(last).has_value();
}

std::optional<std::string> ipv4Address(std::string_view host) {
    auto parts = dottedParts(host);
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }
    if (parts.size() > 4) {
        return std::nullopt;
    }
    std::vector<std::uint64_t> numbers;
    for (std::string_view part : parts) {
        const auto number = ipv4Number(part);
        if (!number) {
            return std::nullopt;
        }
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) {
            return std::nullopt;
        }
    }
    // The last number fills every byte the parts before it left.
    const std::size_t lastBytes = 5 - numbers.size();
    // With three numbers the last one covers two bytes and must stay below 65536; a number
    // standing alone covers all four.
    if (numbers.back() >= (std::uint64_t{1} << (8 * lastBytes))) {
        return std::nullopt;
    }
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += std::to_string((address >> shift) & 0xFF);
        if (shift > 0) {
            text += '.';
        }
    }
    return text;
}

// ---- IPv6 ----------------------------------------------------------------------------------

std::optional<std::array<std::uint16_t, 8>> ipv6Pieces(std::string_view text) {
    std::array<std::uint16_t, 8> address{};
    std::size_t pieceIndex = 0;
    // The index of the first piece after the "::", with one zero piece already counted for the
    // "::" itself. Once set, it also makes a second "::" fail.
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;
    // Gives a null character past the end, which is no digit, dot or colon, so the lookahead below
    // needs no bounds checks.
    const auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
    const auto atEnd = [&] { return pointer >= text.size(); };

    if (at(pointer) == ':') {
        if (at(pointer + 1) != ':') {
            return std::nullopt;
        }
        pointer += 2;
        compress = ++pieceIndex;
    }
    while (!atEnd()) {
        // Checked before a piece is read, so the writes below stay within the eight entries.
        if (pieceIndex == 8) {
            return std::nullopt;
        }
        // The colon that ended the previous piece is already consumed, so a colon here is the
        // second half of "::".
        if (at(pointer) == ':') {
            if (compress) {
                return std::nullopt;
            }
            ++pointer;
            compress = ++pieceIndex;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && !atEnd() && isAsciiHexDigit(at(pointer))) {
            value = value * 16 + static_cast<unsigned>(hexValue(at(pointer)));
            ++pointer;
            ++length;
        }
        if (at(pointer) == '.') {
            // An IPv4 address in the last two pieces.
            if (length == 0 || pieceIndex > 6) {
                return std::nullopt;
            }
            // These digits were read as hexadecimal; step back to read them again as decimal.
            pointer -= length;
            int numbersSeen = 0;
            while (!atEnd()) {
                std::optional<unsigned> piece;
                if (numbersSeen > 0) {
                    if (at(pointer) == '.' && numbersSeen < 4) {
                        ++pointer;
                    } else {
                        return std::nullopt;
                    }
                }
                if (!isAsciiDigit(at(pointer))) {
                    return std::nullopt;
                }
                while (isAsciiDigit(at(pointer))) {
                    const auto digit = static_cast<unsigned>(at(pointer) - '0');
                    // The optional tells "no digit yet" from a leading zero: "0" is accepted, but
                    // the second digit of "01" meets a stored 0 and is refused.
                    if (!piece) {
                        piece = digit;
                    } else if (*piece == 0) {
                        return std::nullopt;
                    } else {
                        piece = *piece * 10 + digit;
                    }
                    if (*piece > 255) {
                        return std::nullopt;
                    }
                    ++pointer;
                }
                address[pieceIndex] =
                    static_cast<std::uint16_t>(address[pieceIndex] * 0x100 + *piece);
                ++numbersSeen;
                if (numbersSeen == 2 || numbersSeen == 4) {
                    ++pieceIndex;
                }
            }
            if (numbersSeen != 4) {
                return std::nullopt;
            }
            break;
        }
        // A piece ends at a colon with more text after it, or at the end of the text. That refuses
        // "1:" as well as a fifth hexadecimal digit.
        if (at(pointer) == ':') {
            ++pointer;
            if (atEnd()) {
                return std::nullopt;
            }
        } else if (!atEnd()) {
            return std::nullopt;
        }
        address[pieceIndex] = static_cast<std::uint16_t>(value);
        ++pieceIndex;
    }
    if (compress) {
        // Moves the pieces after the "::" to the end, last one first, and leaves zeros in the gap.
        // "1::2" was stored as 1, 0, 2 with compress at 2, so one swap of entries 7 and 2 finishes
        // it.
        std::size_t swaps = pieceIndex - *compress;
        pieceIndex = 7;
        while (pieceIndex != 0 && swaps > 0) {
            std::swap(address[pieceIndex], address[*compress + swaps - 1]);
            --pieceIndex;
            --swaps;
        }
    } else if (pieceIndex != 8) {
        return std::nullopt;
    }
    return address;
}

// The shortest form, in brackets: the first longest run of two or more zero pieces becomes "::".
std::string ipv6Text(const std::array<std::uint16_t, 8>& address) {
    std::optional<std::size_t> compress;
    // Starting at 1 keeps a single zero piece from being shortened; the strict comparison below
    // keeps the first of equally long runs.
    std::size_t longest = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t run = 0;
        while (i + run < 8 && address[i + run] == 0) {
            ++run;
        }
        if (run > longest) {
            longest = run;
            compress = i;
        }
        i += run == 0 ? 1 : run;
    }
    std::string text = "[";
    bool skippingZeros = false;
    static constexpr char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < 8; ++i) {
        if (skippingZeros && address[i] == 0) {
            continue;
        }
        skippingZeros = false;
        if (compress == i) {
            // The piece before has already written its own colon, so one more completes the "::";
            // at the start there is none yet. A 1, six zeros and a 2 come out as "[1::2]".
            text += i == 0 ? "::" : ":";
            skippingZeros = true;
            continue;
        }
        std::string piece;
        // Digits come lowest first and are put in front. The test for an empty piece makes the
        // value 0 write one "0".
        for (unsigned value = address[i]; value != 0 || piece.empty(); value /= 16) {
            piece.insert(piece.begin(), digits[value % 16]);
        }
        text += piece;
        if (i != 7) {
            text += ':';
        }
    }
    return text + "]";
}

// ---- Domains -------------------------------------------------------------------------------

// The web view's mapping of international names: UTS #46, nontransitional, with the bidi and
// joiner checks but without the hyphen and DNS length checks.
const UIDNA* uts46() {
    struct Close {
        void operator()(UIDNA* idna) const { uidna_close(idna); }
    };
    // Opened on first use and shared by later calls. A failure is kept too, as a null pointer, and
    // domainToAscii then refuses the names that need the mapping.
    static const std::unique_ptr<UIDNA, Close> idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* opened = uidna_openUTS46(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
        return std::unique_ptr<UIDNA, Close>(U_SUCCESS(status) ? opened : nullptr);
    }();
    return idna.get();
}

// ICU reports these as bits in its result; masking them off is what leaves out the hyphen and
// length checks, while its other errors still refuse the name.
constexpr std::uint32_t toleratedIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

bool hasPunycodeLabel(std::string_view domain) {
    for (std::string_view label : dottedParts(domain)) {
        if (label.size() >= 4 && asciiLowered(label.substr(0, 4)) == "xn--") {
            return true;
        }
    }
    return false;
}

std::optional<std::string> domainToAscii(const std::string& domain) {
    const bool ascii = std::all_of(domain.begin(), domain.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // An ASCII name needs only lowering, unless a label starts with "xn--": that one claims to be
    // encoded already and has to pass ICU's checks.
    if (ascii && !hasPunycodeLabel(domain)) {
        return asciiLowered(domain);
    }
    const UIDNA* idna = uts46();
    // ICU takes lengths as int32_t, and the buffer below is 64 bytes longer than the name.
    if (idna == nullptr || domain.size() > 0x7FFFFFFF - 64) {
        return std::nullopt;
    }
    // Most names keep about their length; a longer ASCII form is written on a second try, with
    // the length the first one reported.
    std::string result(domain.size() + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length = uidna_nameToASCII_UTF8(
            idna, domain.data(), static_cast<int32_t>(domain.size()), result.data(),
            static_cast<int32_t>(result.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            result.assign(static_cast<std::size_t>(length), '\0');
            continue;
        }
        // An overflow on the second attempt ends here as well, and so does a name that maps to
        // nothing.
        if (U_FAILURE(status) || (info.errors & ~toleratedIdnaErrors) != 0 || length <= 0) {
            return std::nullopt;
        }
        result.resize(static_cast<std::size_t>(length));
        return result;
    }
    return std::nullopt;
}

std::optional<std::string> specialHost(std::string_view text) {
    if (!text.empty() && text.front() == '[') {
        if (text.back() != ']' || text.size() < 2) {
            return std::nullopt;
        }
        const auto pieces = ipv6Pieces(text.substr(1, text.size() - 2));
        return pieces ? std::optional(ipv6Text(*pieces)) : std::nullopt;
    }
    // Decoding comes first, so that escaped letters reach the mapping, and the character check
    // last, so that it sees the result of both: "a%2Fb" becomes "a/b" and is refused.
    auto ascii = domainToAscii(percentDecoded(text));
    if (!ascii || ascii->empty() ||
        std::any_of(ascii->begin(), ascii->end(), isForbiddenDomainCharacter)) {
        return std::nullopt;
    }
    if (endsInNumber(*ascii)) {
        return ipv4Address(*ascii);
    }
    return ascii;
}

// Hosts of schemes the web view knows nothing about are compared as written, except that
// characters outside ASCII are percent-encoded, as the web view reports them.
std::optional<std::string> opaqueHost(std::string_view text) {
    if (!text.empty() && text.front() == '[') {
        return specialHost(text);
    }
    std::string result;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (isForbiddenHostCharacter(c)) {
            return std::nullopt;
        }
        // Works on single bytes: a letter stored as C3 A9 in UTF-8 becomes "%C3%A9". A percent
        // sign is not escaped again.
        if (u <= 0x1F || u >= 0x7F) {
            static constexpr char digits[] = "0123456789ABCDEF";
            result += '%';
            result += digits[u >> 4];
            result += digits[u & 0xF];
        } else {
            result += c;
        }
    }
    return result;
}

// The host is empty only for a scheme outside the table; the port is empty when none was written
// or when it is the scheme's default.
struct Authority {
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
};

std::optional<Authority> parseAuthority(std::string_view authority, const SpecialScheme* special) {
    // Everything up to the last "@" is user information and is dropped, so "a@b@c" has the host
    // "c".
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
        if (authority.empty()) {
            return std::nullopt;
        }
    }
    // The port starts at the first colon outside an IPv6 address's brackets.
    std::size_t colon = std::string_view::npos;
    bool insideBrackets = false;
    for (std::size_t i = 0; i < authority.size(); ++i) {
        if (authority[i] == '[') {
            insideBrackets = true;
        } else if (authority[i] == ']') {
            insideBrackets = false;
        } else if (authority[i] == ':' && !insideBrackets) {
            colon = i;
            break;
        }
    }
    const std::string_view hostText = authority.substr(0, colon);
    Authority result;
    if (colon != std::string_view::npos) {
        const std::string_view portText = authority.substr(colon + 1);
        if (!std::all_of(portText.begin(), portText.end(), isAsciiDigit)) {
            return std::nullopt;
        }
        if (!portText.empty()) {
            std::uint32_t port = 0;
            for (char c : portText) {
                port = port * 10 + static_cast<std::uint32_t>(c - '0');
                // Tested after each digit, so port never exceeds 655359 and a long row of digits
                // cannot overflow it.
                if (port > 65535) {
                    return std::nullopt;
                }
            }
            if (special == nullptr || special->defaultPort != static_cast<std::uint16_t>(port)) {
                result.port = static_cast<std::uint16_t>(port);
            }
        }
    }
    if (hostText.empty()) {
        if (special != nullptr) {
            return std::nullopt;
        }
        return result;
    }
    result.host = special != nullptr ? specialHost(hostText) : opaqueHost(hostText);
    if (!result.host) {
        return std::nullopt;
    }
    return result;
}

bool isWindowsDriveLetter(std::string_view text) {
    return text.size() == 2 && isAsciiAlpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

}  // namespace

std::optional<Url> Url::parse(const std::string& original) {
    const std::string text = withoutSurroundingsAndBreaks(original);
    const auto colon = text.find(':');
    // The test for a colon comes first and also catches empty text, before text[0] is read.
    if (colon == std::string::npos || colon == 0 || !isAsciiAlpha(text[0]) ||
        !std::all_of(text.begin(), text.begin() + static_cast<long>(colon), isSchemeCharacter)) {
        return std::nullopt;
    }
    Url url;
    url.scheme = asciiLowered(std::string_view(text).substr(0, colon));
    const SpecialScheme* special = specialScheme(url.scheme);
    const std::string_view rest = std::string_view(text).substr(colon + 1);
    const std::string_view beforeQuery = rest.substr(0, rest.find_first_of("?#"));

    const auto isSlash = [special](char c) {
        return c == '/' || (special != nullptr && c == '\\');
    };
    std::string_view authority;
    std::string_view path = beforeQuery;
    bool hasAuthority = false;
    if (special != nullptr && special->name != "file") {
        // However many slashes follow the scheme, the host comes next.
        const auto start = std::find_if_not(beforeQuery.begin(), beforeQuery.end(), isSlash);
        path = beforeQuery.substr(static_cast<std::size_t>(start - beforeQuery.begin()));
        hasAuthority = true;
    } else if (beforeQuery.size() >= 2 && isSlash(beforeQuery[0]) && isSlash(beforeQuery[1])) {
        path = beforeQuery.substr(2);
        hasAuthority = true;
    }
    if (hasAuthority) {
        const auto end = std::find_if(path.begin(), path.end(), isSlash);
        authority = path.substr(0, static_cast<std::size_t>(end - path.begin()));
        path.remove_prefix(authority.size());
        if (special != nullptr && special->name == "file") {
            // A file URL names no port, and "localhost" is the machine itself.
            if (isWindowsDriveLetter(authority)) {
                path = beforeQuery.substr(2);
            } else if (!authority.empty()) {
                const auto host = specialHost(authority);
                if (!host) {
                    return std::nullopt;
                }
                // The comparison follows specialHost, which has lowered the name, so "LOCALHOST"
                // leaves the host empty too.
                if (*host != "localhost") {
                    url.host = host;
                }
            }
        } else {
            const auto parsed = parseAuthority(authority, special);
            if (!parsed) {
                return std::nullopt;
            }
            url.host = parsed->host;
            url.port = parsed->port;
        }
    }
    // Until here path is a view into the local text, so it has to be copied. Escapes and dot
    // segments stay as written.
    url.path = std::string(path);
    return url;
}

std::optional<Origin> Url::origin() const {
    const SpecialScheme* special = specialScheme(scheme);
    if (special == nullptr || !special->defaultPort || !host) {
        return std::nullopt;
    }
    return Origin{scheme, *host, port.value_or(*special->defaultPort)};
}

}  // namespace Corvanta
