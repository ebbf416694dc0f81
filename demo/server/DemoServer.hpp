#pragma once

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <ostream>

#include "FixtureRoot.hpp"

namespace Corvanta {

// The demo and test page server: the overlay page and the few pages the app links to, on the
// loopback interface only. With a fixture root, files there are served first, so a test can put
// its own page where the app looks for "/overlay".
class DemoServer {
  public:
    // Each request is written to log as one line: method, target as sent, status.
    DemoServer(std::optional<FixtureRoot> root, std::ostream& log);

    // Binds to 127.0.0.1 at port (0 picks a free one) and returns the port, or nothing when the
    // port cannot be had.
    std::optional<int> bind(int port);

    // Serves until stop(); false when it could not serve at all.
    bool run();

    // Ends run(), also one that has not begun yet; safe from another thread.
    void stop();

  private:
    void respond(const httplib::Request& request, httplib::Response& response) const;
    bool serveFixture(const httplib::Request& request, httplib::Response& response) const;
    bool serveBuiltIn(const httplib::Request& request, httplib::Response& response) const;
    void logRequest(const httplib::Request& request, const httplib::Response& response);

    httplib::Server server_;
    std::optional<FixtureRoot> root_;
    std::ostream& log_;
    std::mutex logMutex_;
    std::atomic<bool> finished_ = false;
};

}  // namespace Corvanta
