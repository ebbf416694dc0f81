// lumaro-demo-server: serves the demo overlay page, and test pages, on 127.0.0.1.
//
//   lumaro-demo-server [--port PORT] [--root DIR]
//
// The first line on standard output is "listening on http://127.0.0.1:PORT", written as soon as
// the port is bound, so a script can start the server on port 0 and read where it ended up.
// After it, one line per answered request. SIGINT and SIGTERM end the server cleanly.

#include <pthread.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "DemoServer.hpp"
#include "FixtureRoot.hpp"

namespace {

struct Options {
    int port = 0;
    std::optional<std::string> root;
};

constexpr std::string_view usage = "usage: lumaro-demo-server [--port PORT] [--root DIR]\n";

std::optional<int> parsePort(const std::string& text) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const int port = std::stoi(text);
    return port <= 65535 ? std::optional<int>(port) : std::nullopt;
}

std::optional<Options> parseArguments(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (i + 1 >= argc) {
            return std::nullopt;
        }
        if (argument == "--port") {
            const auto port = parsePort(argv[++i]);
            if (!port) {
                return std::nullopt;
            }
            options.port = *port;
        } else if (argument == "--root") {
            options.root = argv[++i];
        } else {
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parseArguments(argc, argv);
    if (!options) {
        std::cerr << usage;
        return 2;
    }

    std::optional<Corvanta::FixtureRoot> root;
    if (options->root) {
        root = Corvanta::FixtureRoot::open(*options->root);
        if (!root) {
            std::cerr << "lumaro-demo-server: no such directory: " << *options->root << '\n';
            return 2;
        }
    }

    // The termination signals are taken by one thread with sigwait, which may then stop the
    // server in an ordinary context; blocked here, before any thread exists, so every server
    // thread inherits the mask and none of them is interrupted instead.
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGINT);
    sigaddset(&termination, SIGTERM);
    sigaddset(&termination, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &termination, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Corvanta::DemoServer server(std::move(root), std::cout);
    const auto port = server.bind(options->port);
    if (!port) {
        std::cerr << "lumaro-demo-server: cannot listen on 127.0.0.1:" << options->port << '\n';
        return 1;
    }
    std::cout << "listening on http://127.0.0.1:" << *port << std::endl;

    std::thread([&server, termination] {
        int received = 0;
        sigwait(&termination, &received);
        server.stop();
    }).detach();

    return server.run() ? EXIT_SUCCESS : EXIT_FAILURE;
}
