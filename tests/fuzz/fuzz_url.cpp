// The URL reader: any text parses or is refused without harm, and a host it hands back is already
// in its final form, so writing it into a URL of the same scheme and reading that gives the same
// host, port and origin. Origins are compared on these forms, so a host that changed on a
// second reading would make one server look like two.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/Url.hpp"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text, const std::string& again) {
    std::fprintf(stderr, "%s\n  first:  %s\n  second: %s\n", what, text.c_str(), again.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Corvanta;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto url = Url::parse(text);
    if (!url) {
        return 0;
    }
    const auto origin = url->origin();
    if (!url->host || url->host->empty()) {
        return 0;
    }
    std::string rebuilt = url->scheme + "://" + *url->host;
    if (url->port) {
        rebuilt += ":" + std::to_string(*url->port);
    }
    rebuilt += "/";
    const auto again = Url::parse(rebuilt);
    if (!again) {
        fail("the host read from a URL does not read again", text, rebuilt);
    }
    if (again->scheme != url->scheme || again->host != url->host || again->port != url->port) {
        fail("the host read from a URL reads differently the second time", text, rebuilt);
    }
    if (again->origin() != origin) {
        fail("the origin of a URL changes when its host is read again", text, rebuilt);
    }
    return 0;
}
