#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/Url.hpp"

// The URL tables, shared by the tests of the reading itself and the test that holds them against
// the web view's own reading.
namespace Corvanta::UrlCases {

struct ReadCase {
    const char* text;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    std::string path;
};

// What the web view reports: the characters it leaves unescaped must never make a URL unreadable.
inline std::vector<ReadCase> readCases() {
    return {
        {"https://app.example.com/overlay?mode=expanded&pairs=BTC|ETH", "app.example.com",
         std::nullopt, "/overlay"},
        {"https://app.example.com/overlay?q={a}^`b`#/a|b^{}", "app.example.com", std::nullopt,
         "/overlay"},
        {"https://app.example.com/a|b%5E%7B%7D%60/c", "app.example.com", std::nullopt,
         "/a|b%5E%7B%7D%60/c"},
        {"https://app.example.com/login?next=/overlay|x", "app.example.com", std::nullopt,
         "/login"},
        {"https://app.example.com/l%6Fgin", "app.example.com", std::nullopt, "/l%6Fgin"},
        {"http://127.0.0.1:8080/overlay?mode=compact", "127.0.0.1", 8080, "/overlay"},
        {"http://[::1]:8443/", "[::1]", 8443, "/"},
        {"https://xn--bcher-kva.example/", "xn--bcher-kva.example", std::nullopt, "/"},
        {"https://user:secret@app.example.com/x", "app.example.com", std::nullopt, "/x"},
        {"https://app.example.com", "app.example.com", std::nullopt, ""},
        {"mailto:desk@example.org", std::nullopt, std::nullopt, "desk@example.org"},
        {"mailto:a b", std::nullopt, std::nullopt, "a b"},
        {"about:blank", std::nullopt, std::nullopt, "blank"},
        {"file:///etc/passwd", std::nullopt, std::nullopt, "/etc/passwd"},
        {"ssh://Example.org:22/", "Example.org", 22, "/"},
    };
}

// A server URL as the user may type it, and the host as the web view reports it back.
inline std::vector<std::pair<const char*, const char*>> typedHostCases() {
    return {
        {"https://App.Example.COM", "app.example.com"},
        {"HTTPS://app.example.com", "app.example.com"},
        {"https://example.com.", "example.com."},
        {"https://bücher.example", "xn--bcher-kva.example"},
        {"https://faß.de", "xn--fa-hia.de"},
        {"https://ＥＸＡＭＰＬＥ.com", "example.com"},
        {"https://a。b.com", "a.b.com"},
        {"https://XN--BCHER-KVA.example", "xn--bcher-kva.example"},
        {"https://ex%61mple.com", "example.com"},
        {"https://a_b.com", "a_b.com"},
        {"https://-ab-.com", "-ab-.com"},
        {"https://ab--cd.com", "ab--cd.com"},
        // IPv4 in every form the web view accepts.
        {"http://127.1", "127.0.0.1"},
        {"http://0x7f.0.0.1", "127.0.0.1"},
        {"http://0X7F.1", "127.0.0.1"},
        {"http://2130706433", "127.0.0.1"},
        {"http://0177.0.0.1", "127.0.0.1"},
        {"http://017700000001", "127.0.0.1"},
        {"http://127.0.0.1.", "127.0.0.1"},
        {"http://１２７.０.０.１", "127.0.0.1"},
        {"http://0x", "0.0.0.0"},
        {"http://1.2.3.0x", "1.2.3.0"},
        {"http://4294967295", "255.255.255.255"},
        {"http://1.65535", "1.0.255.255"},
        // IPv6 in its shortest form.
        {"http://[0:0::1]", "[::1]"},
        {"http://[::]", "[::]"},
        {"http://[1::]", "[1::]"},
        {"http://[1:0:0:4:0:0:0:8]", "[1:0:0:4::8]"},
        {"http://[1:2:3:4:5:6:7:8]", "[1:2:3:4:5:6:7:8]"},
        {"http://[0001:00AB::]", "[1:ab::]"},
        {"http://[::ffff:1.2.3.4]", "[::ffff:102:304]"},
        // However many slashes, or none, the host follows the scheme.
        {"https:example.com", "example.com"},
        {"https:///example.com", "example.com"},
        {"https://example.com\\foo", "example.com"},
        {"https://@example.com", "example.com"},
        {"  https://example.com\n", "example.com"},
    };
}

// What the web view refuses to read.
inline std::vector<const char*> refusedCases() {
    return {"",
            "not a url",
            "1http://example.com",
            "://example.com",
            "https://",
            "https://user@",
            "https://:443",
            "https://ex ample.com",
            "https://exa|mple.com",
            "https://exa^mple.com",
            "https://a%2541.com",
            "https://a%20b.com",
            "https://xn--a.com",
            "https://256.0.0.1",
            "https://1.2.3.4.5",
            "https://09.1.2.3",
            "https://1..2.3",
            "https://4294967296",
            "https://1.2.3.256",
            "https://1.16777216",
            "https://[::1",
            "https://[::1.2.3]",
            "https://[1:2:3:4:5:6:7:8:9]",
            "https://[1::2::3]",
            "https://[::1]x",
            "https://[g::]",
            "https://host:65536",
            "https://host:8a",
            "https://host:-1",
            "http://host:port",
            "https://ab%E2%80%8Dc.com",
            "https://a%FFb.com"};
}

// Ports as written, and what is left of them once the scheme's default is left out.
inline std::vector<std::pair<const char*, std::optional<std::uint16_t>>> portCases() {
    return {
        {"https://host:443", std::nullopt}, {"https://host:0443", std::nullopt},
        {"http://host:80/", std::nullopt},  {"https://host:80", 80},
        {"http://host:443", 443},           {"https://host:", std::nullopt},
        {"https://host:65535", 65535},      {"ws://host:80", std::nullopt},
        {"ftp://host:21", std::nullopt},    {"foo://host:80", 80},
    };
}

// Origins, with the default port filled in, and the schemes that have none to compare.
inline std::vector<std::pair<const char*, std::optional<Origin>>> originCases() {
    return {
        {"https://App.Example.com/overlay?x|y", Origin{"https", "app.example.com", 443}},
        {"https://app.example.com:443/", Origin{"https", "app.example.com", 443}},
        {"http://127.1:8080", Origin{"http", "127.0.0.1", 8080}},
        {"http://example.com", Origin{"http", "example.com", 80}},
        {"file:///srv/overlay", std::nullopt},
        {"about:blank", std::nullopt},
        {"data:text/html,hi", std::nullopt},
        {"blob:https://app.example.com/1", std::nullopt},
        {"foo://app.example.com/", std::nullopt},
    };
}

}  // namespace Corvanta::UrlCases
