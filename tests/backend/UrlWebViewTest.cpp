// Google Test before the backend headers: Xlib's macros (None, Bool, ...) would break its own.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/Url.hpp"
#include "fakes/ReadFile.hpp"
#include "unit/common/UrlCases.hpp"

namespace Corvanta {
namespace {

using namespace UrlCases;

// Every URL of the tables and the fuzzer's seeds, once each.
std::vector<std::string> everyUrl() {
    std::set<std::string> texts;
    for (const ReadCase& c : readCases()) {
        texts.insert(c.text);
    }
    for (const auto& [text, host] : typedHostCases()) {
        texts.insert(text);
    }
    for (const char* text : refusedCases()) {
        texts.insert(text);
    }
    for (const auto& [text, port] : portCases()) {
        texts.insert(text);
    }
    for (const auto& [text, origin] : originCases()) {
        texts.insert(text);
    }
    for (const auto& seed : std::filesystem::directory_iterator(LUMARO_URL_SEEDS_DIR)) {
        std::string text = Fakes::readFile(seed.path());
        // A seed is one URL on a line of its own.
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        texts.insert(text);
    }
    return {texts.begin(), texts.end()};
}

// The origin as both sides state it, or "refused"; "none" where there is no origin to compare.
std::string webViewReading(const std::string& text) {
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(text.c_str());
    const char* scheme = webkit_security_origin_get_protocol(origin);
    const char* host = webkit_security_origin_get_host(origin);
    const guint16 port = webkit_security_origin_get_port(origin);
    std::string reading;
    if (scheme == nullptr) {
        reading = "refused";
    } else if (host == nullptr || *host == '\0') {
        reading = "none";
    } else {
        reading = std::string(scheme) + " " + host + (port == 0 ? "" : ":" + std::to_string(port));
    }
    webkit_security_origin_unref(origin);
    return reading;
}

std::string ourReading(const std::string& text) {
    const auto url = Url::parse(text);
    if (!url) {
        return "refused";
    }
    const auto origin = url->origin();
    if (!origin) {
        return "none";
    }
    return origin->scheme + " " + origin->host +
           (url->port ? ":" + std::to_string(*url->port) : "");
}

// Schemes the web view loads no page for. It still makes their URLs an origin of scheme, host
// (lower-cased) and port; the app gives them none on purpose, so that a page there is never
// taken for one of the server's, and so compares nothing about them.
constexpr const char* unknownScheme = "a scheme with no origin of its own in the app";

// Where the app's reading and the web view's part, and why each may.
const std::map<std::string, std::string> listedDifferences = {
    {"foo://app.example.com/", unknownScheme},
    {"foo://host:80", unknownScheme},
    {"ssh://Example.org:22/", unknownScheme},
};

TEST(UrlAgainstTheWebView, EveryTableAndSeedURLIsReadAsTheWebViewReadsIt) {
    std::map<std::string, std::string> differences;
    for (const std::string& text : everyUrl()) {
        const std::string ours = ourReading(text);
        const std::string theirs = webViewReading(text);
        if (ours != theirs) {
            std::string difference = "ours: " + ours;
            difference += ", the web view's: " + theirs;
            differences[text] = difference;
        }
    }
    for (const auto& [text, difference] : differences) {
        EXPECT_TRUE(listedDifferences.contains(text)) << "[" << text << "] " << difference;
    }
    // A listed difference that has gone is a reading to bring back in line, not a list to keep.
    for (const auto& [text, why] : listedDifferences) {
        EXPECT_TRUE(differences.contains(text)) << "[" << text << "] now agrees (" << why << ")";
    }
}

}  // namespace
}  // namespace Corvanta
