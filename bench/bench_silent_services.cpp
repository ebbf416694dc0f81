// Notifications and alarm sounds on a desktop without a notification service and without an audio
// device, and with a notification service that never answers: what each call costs the main loop,
// and the longest the loop went without turning while they ran.

#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "backend/gtk/DbusNotificationCenter.hpp"
#include "backend/gtk/GlibScheduler.hpp"
#include "backend/gtk/SdlSoundDevice.hpp"
#include "backend/gtk/Syslog.hpp"
#include "sound/AlertSound.hpp"

namespace {

using namespace Corvanta;

// A session bus of our own with nothing on it but what the benchmark puts there. It is stopped
// without waiting for the connection to go: calls to a silent service are still pending at exit.
GTestDBus* privateBus() {
    static GTestDBus* bus = [] {
        GTestDBus* created = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(created);
        std::atexit([] { g_test_dbus_stop(privateBus()); });
        return created;
    }();
    return bus;
}

Syslog& benchLog() {
    static Syslog log;
    return log;
}

GlibScheduler& benchScheduler() {
    static GlibScheduler scheduler;
    return scheduler;
}

// Owns the notification service's name and never answers a call.
class SilentService {
  public:
    SilentService() {
        connection = g_dbus_connection_new_for_address_sync(
            g_test_dbus_get_bus_address(privateBus()),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        info = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.Notifications'>"
            "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
            "</interface></node>",
            nullptr);
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
               GDBusMethodInvocation* invocation, gpointer data) {
                static_cast<SilentService*>(data)->held.push_back(
                    G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)));
            },
            nullptr,
            nullptr,
            {}};
        g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                          info->interfaces[0], &vtable, this, nullptr, nullptr);
        GVariant* reply = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply != nullptr) {
            g_variant_unref(reply);
        }
    }
    std::size_t received() const { return held.size(); }

  private:
    GDBusConnection* connection = nullptr;
    GDBusNodeInfo* info = nullptr;
    std::vector<GDBusMethodInvocation*> held;
};

// Ticks every millisecond and keeps the longest interval between two ticks.
class LoopWatch {
  public:
    LoopWatch() {
        last = g_get_monotonic_time();
        source = g_timeout_add(1, &LoopWatch::tick, this);
    }
    ~LoopWatch() { g_source_remove(source); }
    double longestGapMs() const { return static_cast<double>(longest) / 1000.0; }

  private:
    static gboolean tick(gpointer data) {
        auto* self = static_cast<LoopWatch*>(data);
        const gint64 now = g_get_monotonic_time();
        self->longest = std::max(self->longest, now - self->last);
        self->last = now;
        return G_SOURCE_CONTINUE;
    }
    guint source = 0;
    gint64 last = 0;
    gint64 longest = 0;
};

// Runs the real main loop for `seconds`, calling `work` every `every` seconds from inside it.
void runLoopWith(double seconds, double every, const std::function<void()>& work) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GlibScheduler scheduler;
    auto worker = scheduler.every(every, work);
    auto stop = scheduler.after(seconds, [loop] { g_main_loop_quit(loop); });
    g_main_loop_run(loop);
    worker->cancel();
    g_main_loop_unref(loop);
}

std::vector<std::filesystem::path> shippedSounds() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return {executable.parent_path().parent_path() / "sounds"};
}

// What one notification costs its caller, the loop turning once after each.
void notifyCost(benchmark::State& state, DbusNotificationCenter& center) {
    LoopWatch watch;
    for (auto _ : state) {
        center.notify("Alarm BTC", "BTC boven 70.000", NotificationSound::silent);
        g_main_context_iteration(nullptr, FALSE);
    }
    // Lets the backlog drain before the next case.
    runLoopWith(0.5, 0.01, [] {});
    state.counters["longest_loop_gap_ms"] = watch.longestGapMs();
}

void notifyWithoutService(benchmark::State& state) {
    privateBus();
    DbusNotificationCenter center{benchLog(), benchScheduler()};
    notifyCost(state, center);
}
BENCHMARK(notifyWithoutService)->Unit(benchmark::kMicrosecond)->Iterations(1000);

SilentService& silentService() {
    static SilentService service;
    return service;
}

void notifyToAServiceThatNeverAnswers(benchmark::State& state) {
    SilentService& service = silentService();
    DbusNotificationCenter center{benchLog(), benchScheduler()};
    notifyCost(state, center);
    state.counters["calls_the_service_holds"] = static_cast<double>(service.received());
}
BENCHMARK(notifyToAServiceThatNeverAnswers)->Unit(benchmark::kMicrosecond)->Iterations(1000);

// The first sound opens the output: here no driver exists, so it falls back to the dummy one.
void firstSoundWithoutAudioDevice(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        auto device = std::make_unique<SdlSoundDevice>(shippedSounds());
        state.ResumeTiming();
        benchmark::DoNotOptimize(device->namedSound("Glass"));
        state.PauseTiming();
        state.counters["fell_back_to_dummy"] =
            device->output() == SdlSoundDevice::Output::dummy ? 1 : 0;
        // Closing waits for SDL's audio thread; that is not the first sound's cost.
        device.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(firstSoundWithoutAudioDevice)->Unit(benchmark::kMillisecond)->Iterations(3);

void alarmBurstWithoutAudioDevice(benchmark::State& state) {
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SdlSoundDevice device(shippedSounds());
    GlibScheduler scheduler;
    AlertSound sounds(device, scheduler);
    sounds.playVideo();  // opens the output outside the measured part
    LoopWatch watch;
    for (auto _ : state) {
        sounds.play(AlertSound::Direction::down, AlertSound::Strength::impulse);
        sounds.playVideo();
        g_main_context_iteration(nullptr, FALSE);
    }
    state.counters["sounds_held"] = static_cast<double>(sounds.playing().size());
    state.counters["longest_loop_gap_ms"] = watch.longestGapMs();
}
BENCHMARK(alarmBurstWithoutAudioDevice)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The same two seconds with nothing to do: how far the loop drifts on this machine anyway.
void mainLoopIdle(benchmark::State& state) {
    for (auto _ : state) {
        LoopWatch watch;
        runLoopWith(2.0, 0.02, [] {});
        state.counters["longest_loop_gap_ms"] = watch.longestGapMs();
    }
}
BENCHMARK(mainLoopIdle)->Unit(benchmark::kMillisecond)->Iterations(1);

// What a user would notice: a page far busier than any real one, posting a signal, an alarm and
// its burst every 20 ms for two seconds to a service that never answers and an audio output
// that does not exist, while the loop should tick every millisecond.
void mainLoopUnderAlarmsWithNothingListening(benchmark::State& state) {
    silentService();
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SdlSoundDevice device(shippedSounds());
    GlibScheduler scheduler;
    AlertSound sounds(device, scheduler);
    DbusNotificationCenter center{benchLog(), benchScheduler()};
    for (auto _ : state) {
        LoopWatch watch;
        int events = 0;
        runLoopWith(2.0, 0.02, [&] {
            center.notify("BUY BTC 4h", "Confidence 72", NotificationSound::defaultSound);
            center.notify("Alarm BTC", "", NotificationSound::silent);
            ++events;
            sounds.play(
                events % 2 == 0 ? AlertSound::Direction::up : AlertSound::Direction::down,
                events % 3 == 0 ? AlertSound::Strength::impulse : AlertSound::Strength::plain);
        });
        state.counters["page_events"] = events;
        state.counters["longest_loop_gap_ms"] = watch.longestGapMs();
    }
}
BENCHMARK(mainLoopUnderAlarmsWithNothingListening)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
