#include "DemoServer.hpp"

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "ContentType.hpp"
#include "EmbeddedFiles.hpp"

namespace Corvanta {

namespace {

// Fixture pages are small; anything larger is a mistake in a test, not something to stream.
constexpr std::size_t maxFixtureBytes = 32 * 1024 * 1024;
// The server takes no uploads; a request body is never read beyond this.
constexpr std::size_t maxRequestBody = 64 * 1024;

struct Page {
    std::string_view path;
    std::string_view file;
};

// The pages the app opens in the browser, and the login page the overlay may show.
constexpr Page pages[] = {
    {"/", "chart.html"},
    {"/dashboard", "dashboard.html"},
    {"/settings", "settings.html"},
    {"/login", "login.html"},
};

constexpr std::string_view staticPrefix = "/static/";
constexpr std::string_view modePlaceholder = "{{mode}}";

// The layout the overlay page starts in. Only the two known texts are ever written into the
// page, so nothing from the query reaches the markup.
std::string_view overlayMode(const httplib::Request& request) {
    return request.get_param_value("mode") == "expanded" ? "expanded" : "compact";
}

std::string withMode(std::string_view page, std::string_view mode) {
    std::string result;
    result.reserve(page.size());
    std::size_t start = 0;
    for (auto found = page.find(modePlaceholder); found != std::string_view::npos;
         found = page.find(modePlaceholder, start)) {
        result.append(page.substr(start, found - start));
        result.append(mode);
        start = found + modePlaceholder.size();
    }
    result.append(page.substr(start));
    return result;
}

void setBody(httplib::Response& response, const std::string& body, std::string_view contentType) {
    response.status = 200;
    response.set_content(body, std::string(contentType).c_str());
}

// Request targets are shown as text; control characters from the network would otherwise reach
// whatever terminal or log reader shows the line.
std::string printable(std::string_view text) {
    std::string result;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            result += escaped;
        } else {
            result += static_cast<char>(c);
        }
    }
    return result;
}

}  // namespace

DemoServer::DemoServer(std::optional<FixtureRoot> root, std::ostream& log)
    : root_(std::move(root)), log_(log) {
    // The library's default also sets SO_REUSEPORT, which lets a second server bind a port that
    // is already listening and take half of its connections; address reuse alone only lets a
    // restarted server reclaim its port.
    server_.set_socket_options([](socket_t socket) {
        int on = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    server_.set_payload_max_length(maxRequestBody);
    server_.set_read_timeout(5, 0);
    server_.set_write_timeout(5, 0);
    // Every page is served fresh: a reload in the overlay must show an edited fixture at once.
    server_.set_default_headers({{"Cache-Control", "no-store"},
                                 {"X-Content-Type-Options", "nosniff"},
                                 {"Referrer-Policy", "no-referrer"}});
    // Routing is ours alone, decided before the library's own pattern matching, which would
    // run a regular expression over every request path.
    server_.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            respond(request, response);
            // Logged before the response leaves, so the log's order is the order in which
            // clients got their answers; tests read it to see what a page fetched.
            logRequest(request, response);
            return httplib::Server::HandlerResponse::Handled;
        });
}

std::optional<int> DemoServer::bind(int port) {
    if (port == 0) {
        const int bound = server_.bind_to_any_port("127.0.0.1");
        return bound > 0 ? std::optional<int>(bound) : std::nullopt;
    }
    return server_.bind_to_port("127.0.0.1", port) ? std::optional<int>(port) : std::nullopt;
}

bool DemoServer::run() {
    const bool served = server_.listen_after_bind();
    finished_ = true;
    return served;
}

void DemoServer::stop() {
    // The library ignores a stop that comes before it runs, and a signal can arrive in the
    // moment between binding and serving; such a stop waits until there is something to end.
    while (!server_.is_running() && !finished_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    server_.stop();
}

void DemoServer::respond(const httplib::Request& request, httplib::Response& response) const {
    if (request.method != "GET" && request.method != "HEAD") {
        response.status = 405;
        response.set_header("Allow", "GET, HEAD");
        response.set_content("Methode niet toegestaan\n", "text/plain; charset=utf-8");
        return;
    }
    if (serveFixture(request, response) || serveBuiltIn(request, response)) {
        return;
    }
    response.status = 404;
    response.set_content("Niet gevonden\n", "text/plain; charset=utf-8");
}

bool DemoServer::serveFixture(const httplib::Request& request, httplib::Response& response) const {
    if (!root_) {
        return false;
    }
    const auto file = root_->resolve(request.path);
    if (!file) {
        return false;
    }
    auto content = readFile(file->location, maxFixtureBytes);
    if (!content) {
        return false;
    }
    setBody(response, *content, contentTypeFor(file->requested.filename().string()));
    return true;
}

bool DemoServer::serveBuiltIn(const httplib::Request& request, httplib::Response& response) const {
    const std::string_view path = request.path;
    if (path == "/overlay") {
        if (const auto page = embeddedFile("overlay.html")) {
            setBody(response, withMode(*page, overlayMode(request)),
                    contentTypeFor("overlay.html"));
            return true;
        }
        return false;
    }
    for (const Page& page : pages) {
        if (path == page.path) {
            if (const auto content = embeddedFile(page.file)) {
                setBody(response, std::string(*content), contentTypeFor(page.file));
                return true;
            }
            return false;
        }
    }
    if (path.starts_with(staticPrefix)) {
        // An exact look-up in the compiled-in table: no path from the request reaches the disk.
        const std::string name = "static/" + std::string(path.substr(staticPrefix.size()));
        if (const auto content = embeddedFile(name)) {
            setBody(response, std::string(*content), contentTypeFor(name));
            return true;
        }
    }
    return false;
}

void DemoServer::logRequest(const httplib::Request& request, const httplib::Response& response) {
    const std::lock_guard lock(logMutex_);
    log_ << printable(request.method) << ' ' << printable(request.target) << ' ' << response.status
         << std::endl;
}

}  // namespace Corvanta
