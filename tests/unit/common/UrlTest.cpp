#include "common/Url.hpp"

#include <gtest/gtest.h>

#include "UrlCases.hpp"

namespace Corvanta {
namespace {

using namespace UrlCases;

// What the web view reports: the characters it leaves unescaped must never make a URL unreadable.
TEST(Url, ReadsEveryURLTheWebViewReports) {
    for (const ReadCase& c : readCases()) {
        const auto url = Url::parse(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->host, c.host) << c.text;
        EXPECT_EQ(url->port, c.port) << c.text;
        EXPECT_EQ(url->path, c.path) << c.text;
    }
}

// A server URL as the user may type it: the host must come out as the web view reports it back.
TEST(Url, ReadsTypedHostsTheWayTheWebViewDoes) {
    for (const auto& [text, host] : typedHostCases()) {
        const auto url = Url::parse(text);
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(url->host, std::optional<std::string>(host)) << text;
    }
}

TEST(Url, RefusesWhatTheWebViewRefuses) {
    for (const char* text : refusedCases()) {
        EXPECT_FALSE(Url::parse(text)) << text;
    }
}

TEST(Url, PortsLeaveOutTheSchemesDefault) {
    for (const auto& [text, port] : portCases()) {
        const auto url = Url::parse(text);
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(url->port, port) << text;
    }
}

TEST(Url, OriginsFillInTheDefaultPortAndExistOnlyForWebSchemes) {
    for (const auto& [text, origin] : originCases()) {
        const auto url = Url::parse(text);
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(url->origin(), origin) << text;
    }
    EXPECT_NE(Url::parse("https://h")->origin(), Url::parse("http://h")->origin());
    EXPECT_NE(Url::parse("https://h")->origin(), Url::parse("https://h:8443")->origin());
}

}  // namespace
}  // namespace Corvanta
