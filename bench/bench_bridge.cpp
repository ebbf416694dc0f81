// How many page messages per second reach the application through the page bridge, and how late
// the main loop runs while they stream in.
//
// Two paths carry the same page, served from a loopback HTTP server in this process:
//   overlay  the real path: GtkWebView (JSON conversion of every posted value) into
//            OverlayController::receive, which forwards it to onNativeMessage once it has checked
//            that the page comes from the configured server;
//   bare     a plain WebKitWebView with a "cv" message handler whose callback only counts, the
//            floor WebKitGTK itself sets.
// The page posts {"type":"price","symbol":"BTC-USDT","price":67123.5} N times, in bursts from a
// page timer. The clock starts when the native side asks the page to begin and stops when the Nth
// message arrives. Meanwhile a 10 ms GLib timeout on the main loop records how late it fires, and
// the CPU time of the main thread, of this process and of the web processes is divided by the
// messages, which stays comparable when other work competes for the machine. At the end the
// overlay path's own part of that work (JSON conversion, parse, receive) is timed in process.
//
// It needs an X display; without a desktop, run it under a virtual one:
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_bridge
//
// Options: --count N (20000)  --burst B (200)  --interval-ms T (10)  --rounds R (3)
//          --hidden (windows stay unmapped, as with the overlay closed)  --no-flood
// A plain main(): one measurement is seconds of wall time across two processes, which does not
// fit Google Benchmark's repeated-iteration model.

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <httplib.h>
#include <sys/resource.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hidden_page_throttling.hpp"

#include "app/EditingMenu.hpp"
#include "backend/PrivateFile.hpp"
#include "backend/gtk/GdkScreens.hpp"
#include "backend/gtk/GlibScheduler.hpp"
#include "backend/gtk/GtkApplicationServices.hpp"
#include "backend/gtk/GtkOverlayWindow.hpp"
#include "backend/gtk/GtkWebView.hpp"
#include "backend/gtk/Syslog.hpp"
#include "backend/gtk/X11Workspace.hpp"
#include "fakes/FakeEnvironment.hpp"
#include "fakes/MemoryStore.hpp"
#include "fakes/Recorders.hpp"
#include "overlay/OverlayController.hpp"
#include "settings/Settings.hpp"

namespace {

using namespace Corvanta;

struct Options {
    int count = 20000;
    int burst = 200;
    int intervalMs = 10;
    int rounds = 3;
    bool hidden = false;
    bool flood = true;
};

// The page posts nothing until asked, so loading and first paint stay out of the timed span.
// A fresh object per post, as a page forwarding a price feed would build.
constexpr const char* pageHtml = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>bridge bench</title>
<style>body{margin:0;font:28px sans-serif;background:rgba(20,24,32,.92);color:#eee}
#n{padding:40px}</style></head>
<body><div id="n">0</div>
<script>
(function () {
  const handler = window.webkit.messageHandlers.cv;
  const out = document.getElementById('n');
  let stats = null;
  window.benchStart = function (total, burst, intervalMs) {
    stats = { posted: 0, ticks: 0, firstWall: 0, lastWall: 0 };
    const wall = () => performance.timeOrigin + performance.now();
    const id = setInterval(function () {
      if (stats.posted === 0) stats.firstWall = wall();
      const k = Math.min(burst, total - stats.posted);
      for (let i = 0; i < k; i++) {
        handler.postMessage({ type: 'price', symbol: 'BTC-USDT', price: 67123.5 });
      }
      stats.posted += k;
      stats.ticks += 1;
      out.textContent = 'BTC-USDT 67123.5 #' + stats.posted;
      if (stats.posted >= total) {
        stats.lastWall = wall();
        clearInterval(id);
      }
    }, intervalMs);
    return true;
  };
  window.benchStats = function () { return stats; };
  addEventListener('load', function () { handler.postMessage({ type: 'benchLoaded' }); });
})();
</script></body></html>)HTML";

// Serves the page on a free loopback port from a thread of its own.
class PageServer {
  public:
    PageServer() {
        server.Get(R"(/.*)", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(pageHtml, "text/html; charset=utf-8");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~PageServer() {
        server.stop();
        thread.join();
    }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
    bool ok() const { return port > 0; }

  private:
    httplib::Server server;
    int port = -1;
    std::thread thread;
};

// Records how late a 10 ms timeout on the main loop fires. GLib sets each next expiry from the
// loop time of the current dispatch, so lateness is measured against that, not against a fixed
// grid that would add up every earlier delay.
class LatenessProbe {
  public:
    LatenessProbe() {
        source =
            g_timeout_add_full(G_PRIORITY_DEFAULT, periodMs, &LatenessProbe::tick, this, nullptr);
    }
    ~LatenessProbe() { g_source_remove(source); }

    void startRecording() {
        samples.clear();
        recording = true;
    }
    std::vector<double> stopRecording() {
        recording = false;
        return std::move(samples);
    }

  private:
    static gboolean tick(gpointer data) {
        auto* self = static_cast<LatenessProbe*>(data);
        const gint64 now = g_get_monotonic_time();
        if (self->recording && self->expected != 0) {
            self->samples.push_back(static_cast<double>(now - self->expected) / 1000.0);
        }
        self->expected = g_source_get_time(g_main_current_source()) + periodMs * 1000;
        return G_SOURCE_CONTINUE;
    }

    static constexpr guint periodMs = 10;
    guint source = 0;
    gint64 expected = 0;
    bool recording = false;
    std::vector<double> samples;
};

double nowSeconds() {
    return static_cast<double>(g_get_monotonic_time()) / 1e6;
}

double wallMs() {
    return static_cast<double>(g_get_real_time()) / 1000.0;
}

// Turns the default main context until `done` holds or the time is up; the probe's timeout keeps
// it waking at least every 10 ms.
template <typename Predicate>
bool turnUntil(Predicate done, double timeoutSeconds) {
    const double deadline = nowSeconds() + timeoutSeconds;
    while (!done()) {
        if (nowSeconds() > deadline) {
            return false;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

void turnFor(double seconds) {
    const double until = nowSeconds() + seconds;
    turnUntil([until] { return nowSeconds() >= until; }, seconds + 1);
}

// What the page-side counter and the JavaScript evaluation need from either path.
struct Path {
    std::string name;
    bool loaded = false;
    bool started = false;
    long arrived = 0;
    std::function<void(const std::string& script,
                       std::function<void(std::optional<nlohmann::json>)> done)>
        evaluate;

    void messageArrived() {
        if (!started) {
            // The only message before the start is the page's own "loaded".
            loaded = true;
            return;
        }
        ++arrived;
    }
};

// CPU time spent so far, in seconds: by the main thread (where every message is handled and
// where lateness comes from), by this whole process, and by the WebKit web processes it started
// (where the page posts). The web processes' figures come in 10 ms clock ticks.
// User plus system CPU seconds of the calling thread or of the whole process.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct CpuTimes {
    double mainThread = 0;
    double process = 0;
    double webProcesses = 0;

    static CpuTimes now() {
        CpuTimes times;
        times.mainThread = cpuSeconds(RUSAGE_THREAD);
        times.process = cpuSeconds(RUSAGE_SELF);
        const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
        const pid_t self = getpid();
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line)) {
                continue;
            }
            // pid (comm) state ppid ... utime stime: the name may hold spaces, so split after ')'.
            const auto open = line.find('(');
            const auto close = line.rfind(')');
            if (open == std::string::npos || close == std::string::npos) {
                continue;
            }
            const std::string name = line.substr(open + 1, close - open - 1);
            std::istringstream rest(line.substr(close + 2));
            std::string state;
            long ppid = 0;
            rest >> state >> ppid;
            if (ppid != self || name.rfind("WebKitWebProces", 0) != 0) {
                continue;
            }
            std::string skipped;
            for (int field = 5; field < 14; ++field) {
                rest >> skipped;
            }
            unsigned long long user = 0;
            unsigned long long system = 0;
            rest >> user >> system;
            times.webProcesses += static_cast<double>(user + system) / tick;
        }
        return times;
    }
};

struct RunResult {
    CpuTimes cpu;  // spent from the start to the last arrival
    bool complete = false;
    long arrived = 0;
    double seconds = 0;
    double lastLagMs = -1;      // last arrival minus the page's last post, wall clock
    double pagePostingMs = -1;  // page's first to last post
    std::vector<double> lateness;
};

RunResult runOnce(Path& path, LatenessProbe& probe, int count, int burst, int intervalMs) {
    RunResult result;
    path.arrived = 0;
    path.started = true;
    probe.startRecording();
    const CpuTimes cpuBefore = CpuTimes::now();
    const double start = nowSeconds();
    double lastArrivalWall = 0;
    path.evaluate("benchStart(" + std::to_string(count) + "," + std::to_string(burst) + "," +
                      std::to_string(intervalMs) + ")",
                  nullptr);
    result.complete = turnUntil(
        [&] {
            if (path.arrived >= count) {
                lastArrivalWall = wallMs();
                return true;
            }
            return false;
        },
        120);
    result.seconds = nowSeconds() - start;
    const CpuTimes cpuAfter = CpuTimes::now();
    result.cpu.mainThread = cpuAfter.mainThread - cpuBefore.mainThread;
    result.cpu.process = cpuAfter.process - cpuBefore.process;
    result.cpu.webProcesses = cpuAfter.webProcesses - cpuBefore.webProcesses;
    result.lateness = probe.stopRecording();
    result.arrived = path.arrived;
    path.started = false;

    std::optional<nlohmann::json> stats;
    bool answered = false;
    path.evaluate("benchStats()", [&](std::optional<nlohmann::json> value) {
        stats = std::move(value);
        answered = true;
    });
    turnUntil([&] { return answered; }, 10);
    if (stats && stats->is_object() && (*stats)["lastWall"].is_number() &&
        (*stats)["lastWall"].get<double>() > 0) {
        const double first = (*stats)["firstWall"].get<double>();
        const double last = (*stats)["lastWall"].get<double>();
        result.pagePostingMs = last - first;
        if (result.complete) {
            result.lastLagMs = lastArrivalWall - last;
        }
    }
    // Let stragglers of an incomplete run drain so they do not count towards the next one.
    turnFor(0.3);
    return result;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t rank =
        static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(values.size())) - 1);
    return values[std::min(rank, values.size() - 1)];
}

double perMessageMicroseconds(double seconds, long messages) {
    return messages > 0 ? seconds * 1e6 / static_cast<double>(messages) : 0;
}

void printRun(const std::string& label, int round, const RunResult& run) {
    const double rate = run.seconds > 0 ? static_cast<double>(run.arrived) / run.seconds : 0;
    const double maxLate =
        run.lateness.empty() ? 0 : *std::max_element(run.lateness.begin(), run.lateness.end());
    std::printf(
        "  %-8s round %d: %6ld msgs in %7.3f s = %7.0f msgs/s%s; page posted for %.0f ms, "
        "last arrival %.0f ms after its post\n",
        label.c_str(), round, run.arrived, run.seconds, rate, run.complete ? "" : " (INCOMPLETE)",
        run.pagePostingMs, run.lastLagMs);
    std::printf(
        "  %-8s          loop lateness p50 %.2f p99 %.2f max %.2f ms (%zu ticks); CPU per "
        "message: main thread %.1f us, UI process %.1f us, web processes %.1f us\n",
        "", percentile(run.lateness, 0.50), percentile(run.lateness, 0.99), maxLate,
        run.lateness.size(), perMessageMicroseconds(run.cpu.mainThread, run.arrived),
        perMessageMicroseconds(run.cpu.process, run.arrived),
        perMessageMicroseconds(run.cpu.webProcesses, run.arrived));
}

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace

int run(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto number = [&](int& target) {
            if (i + 1 < argc) {
                target = std::max(1, std::atoi(argv[++i]));
            }
        };
        if (argument == "--count") {
            number(options.count);
        } else if (argument == "--burst") {
            number(options.burst);
        } else if (argument == "--interval-ms") {
            number(options.intervalMs);
        } else if (argument == "--rounds") {
            number(options.rounds);
        } else if (argument == "--hidden") {
            options.hidden = true;
        } else if (argument == "--no-flood") {
            options.flood = false;
        } else {
            std::fprintf(stderr,
                         "usage: bench_bridge [--count N] [--burst B] [--interval-ms T] "
                         "[--rounds R] [--hidden] [--no-flood]\n");
            return 2;
        }
    }

    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argv)) {
        std::fputs(
            "bench_bridge: no X display. Run it under a virtual one:\n"
            "  xvfb-run -a -s \"-screen 0 1920x1080x24\" build/bench/bench_bridge\n",
            stderr);
        return 1;
    }

    PageServer server;
    if (!server.ok()) {
        std::fputs("bench_bridge: could not bind a loopback port\n", stderr);
        return 1;
    }

    // The overlay path, built from the real GTK backend pieces. Development mode keeps WebKit's
    // storage ephemeral, so nothing lands in the user's home; the server setting makes the
    // overlay load our page and lets its messages through the host check.
    Fakes::MemoryStore store;
    Fakes::FakeEnvironment environment;
    environment.variables = {{"CV_SERVER", server.origin()}, {"CV_DEV", "1"}};
    Settings settings(store, environment);
    GlibScheduler scheduler;
    GdkScreens screens;
    GtkEditingTarget editing;
    GtkOverlayWindow overlayWindow;
    X11Workspace workspace{scheduler, SessionType::x11};
    Syslog log;
    GtkWebView webView(overlayWindow, editing, environment, log);
    PosixPrivateFiles files;

    LatenessProbe probe;

    Path overlay;
    overlay.name = "overlay";
    auto controller = OverlayController::create(OverlayController::Services{
        settings, environment, screens, scheduler, scheduler, overlayWindow, editing, workspace,
        webView, log, files, editingMenu()});
    controller->onNativeMessage = [&overlay](const BridgeMessage&) { overlay.messageArrived(); };
    overlay.evaluate = [&webView](const std::string& script,
                                  const std::function<void(std::optional<nlohmann::json>)>& done) {
        webView.evaluateJavaScript(script, [done](const EvaluationResult& result) {
            if (done) {
                done(result.failed ? std::nullopt : result.value);
            }
        });
    };

    // The bare path: the same page in a WebKitWebView set up as the overlay's is (ephemeral
    // storage, hidden-page timer throttling off), whose handler does nothing but count.
    Path bare;
    bare.name = "bare";
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    g_signal_connect(
        manager, "script-message-received::cv",
        G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer counter) {
            static_cast<Path*>(counter)->messageArrived();
        }),
        &bare);
    webkit_user_content_manager_register_script_message_handler(manager, "cv");
    auto* bareView = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                  "user-content-manager", manager, nullptr));
    g_object_unref(context);
    g_object_unref(manager);
    turnOffHiddenPageThrottling(webkit_web_view_get_settings(bareView));
    GtkWidget* bareWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(bareWindow), "bench_bridge bare view");
    gtk_window_set_default_size(GTK_WINDOW(bareWindow),
                                static_cast<int>(PlacementMemory::defaultExpandedSize.width),
                                static_cast<int>(PlacementMemory::defaultExpandedSize.height));
    gtk_container_add(GTK_CONTAINER(bareWindow), GTK_WIDGET(bareView));
    webkit_web_view_load_uri(bareView, (server.origin() + "/overlay?mode=expanded").c_str());
    using Completion = std::function<void(std::optional<nlohmann::json>)>;
    bare.evaluate = [bareView](const std::string& script, Completion done) {
        webkit_web_view_evaluate_javascript(
            bareView, script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Completion> call(static_cast<Completion*>(data));
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(
                    WEBKIT_WEB_VIEW(source), result, nullptr);
                std::optional<nlohmann::json> parsed;
                if (value != nullptr) {
                    if (char* text = jsc_value_to_json(value, 0)) {
                        auto json = nlohmann::json::parse(text, nullptr, false);
                        if (!json.is_discarded()) {
                            parsed = std::move(json);
                        }
                        g_free(text);
                    }
                    g_object_unref(value);
                }
                if (*call) {
                    (*call)(std::move(parsed));
                }
            },
            new Completion(std::move(done)));
    };

    std::printf("bench_bridge: page bridge throughput and main-loop lateness\n");
    std::printf(
        "  run under a virtual display: xvfb-run -a -s \"-screen 0 1920x1080x24\" "
        "build/bench/bench_bridge\n");
    std::printf("  page server %s; N = %d; windows %s\n", server.origin().c_str(), options.count,
                options.hidden ? "unmapped (--hidden)" : "shown, 1280x760");
    std::printf(
        "  overlay = GtkWebView + OverlayController -> onNativeMessage; bare = "
        "WebKitWebView, handler only counts\n");
    std::printf("  lateness: how late a 10 ms GLib timeout on the main loop fired, in ms\n");
    std::printf("  machine: %ld CPUs, load average %s (figures scale with competing load)\n\n",
                sysconf(_SC_NPROCESSORS_ONLN), loadAverage().c_str());
    std::fflush(stdout);

    if (!turnUntil([&] { return overlay.loaded && bare.loaded; }, 60)) {
        std::fprintf(stderr, "bench_bridge: the page did not load (overlay %s, bare %s)\n",
                     overlay.loaded ? "loaded" : "not loaded",
                     bare.loaded ? "loaded" : "not loaded");
        return 1;
    }
    if (!options.hidden) {
        controller->show();
        gtk_widget_show_all(bareWindow);
    }
    // Past the overlay's opening slide and its whole-sheet timer (5 s after the page committed),
    // so neither lands inside a measurement.
    turnFor(OverlayController::wholeSheetDelay + 1.0);

    probe.startRecording();
    turnFor(1.0);
    {
        const auto idle = probe.stopRecording();
        std::printf(
            "idle (both pages loaded, nothing posted, 1 s): loop lateness p50 %.2f p99 "
            "%.2f max %.2f ms (%zu ticks)\n\n",
            percentile(idle, 0.5), percentile(idle, 0.99),
            idle.empty() ? 0.0 : *std::max_element(idle.begin(), idle.end()), idle.size());
    }

    struct Scenario {
        std::string label;
        int burst;
        int intervalMs;
    };
    std::vector<Scenario> scenarios{{"paced " + std::to_string(options.burst) + " per " +
                                         std::to_string(options.intervalMs) + " ms",
                                     options.burst, options.intervalMs}};
    if (options.flood) {
        scenarios.push_back({"flood: all " + std::to_string(options.count) + " in one tick",
                             options.count, options.intervalMs});
    }

    for (const auto& scenario : scenarios) {
        std::printf("%s\n", scenario.label.c_str());
        std::map<std::string, std::vector<RunResult>> all;
        for (int round = 1; round <= options.rounds; ++round) {
            for (Path* path : {&overlay, &bare}) {
                RunResult run =
                    runOnce(*path, probe, options.count, scenario.burst, scenario.intervalMs);
                printRun(path->name, round, run);
                std::fflush(stdout);
                all[path->name].push_back(std::move(run));
            }
        }
        for (const char* name : {"overlay", "bare"}) {
            std::vector<double> rates;
            std::vector<double> mainCpu;
            std::vector<double> lateness;
            double worst = 0;
            for (const auto& run : all[name]) {
                rates.push_back(run.seconds > 0 ? static_cast<double>(run.arrived) / run.seconds
                                                : 0);
                mainCpu.push_back(perMessageMicroseconds(run.cpu.mainThread, run.arrived));
                lateness.insert(lateness.end(), run.lateness.begin(), run.lateness.end());
                for (double late : run.lateness) {
                    worst = std::max(worst, late);
                }
            }
            std::printf(
                "  %-8s median %7.0f msgs/s, main thread %.1f us/msg | lateness over all "
                "rounds p99 %.2f max %.2f ms\n",
                name, percentile(rates, 0.5), percentile(mainCpu, 0.5), percentile(lateness, 0.99),
                worst);
        }
        std::printf("\n");
        std::fflush(stdout);
    }

    // The overlay path's own share of each message, without IPC or WebKit: the JSON text of the
    // posted value, its parse, and receive() with its host check. Main-thread CPU time, so
    // competing load on the machine barely moves it; the best of five batches.
    {
        long delivered = 0;
        controller->onNativeMessage = [&delivered](const BridgeMessage&) { ++delivered; };
        JSCContext* js = jsc_context_new();
        JSCValue* posted =
            jsc_context_evaluate(js, "({ type: 'price', symbol: 'BTC-USDT', price: 67123.5 })", -1);
        const nlohmann::json body =
            nlohmann::json::parse(R"({"type":"price","symbol":"BTC-USDT","price":67123.5})");
        char* sample = jsc_value_to_json(posted, 0);
        const std::string text = sample;
        g_free(sample);
        const auto threadSeconds = [] { return cpuSeconds(RUSAGE_THREAD); };
        const auto best = [&](auto&& work) {
            double fastest = 1e9;
            for (int batch = 0; batch < 5; ++batch) {
                const double before = threadSeconds();
                for (int i = 0; i < options.count; ++i) {
                    work();
                }
                fastest = std::min(fastest, (threadSeconds() - before) * 1e6 / options.count);
            }
            return fastest;
        };
        // Kept observable so the compiler cannot drop the measured calls.
        volatile std::size_t sink = 0;
        const double toJson = best([&] {
            char* json = jsc_value_to_json(posted, 0);
            sink = sink + std::strlen(json);
            g_free(json);
        });
        const double parse =
            best([&] { sink = sink + nlohmann::json::parse(text, nullptr, false).size(); });
        const double receive = best([&] { controller->receive(body); });
        std::printf(
            "overlay's own work per message, in process (best of 5 x %d, main-thread CPU):\n"
            "  jsc_value_to_json %.2f us + JSON parse %.2f us + OverlayController::receive "
            "%.2f us = %.2f us  (%ld delivered)\n\n",
            options.count, toJson, parse, receive, toJson + parse + receive, delivered);
        g_object_unref(posted);
        g_object_unref(js);
    }

    std::printf("load average at the end: %s\n", loadAverage().c_str());
    controller->onNativeMessage = nullptr;
    gtk_widget_destroy(bareWindow);
    return 0;
}

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_bridge: %s\n", error.what());
        return 1;
    }
}
