#include "backend/gtk/GlibScheduler.hpp"

#include <glib.h>

#include <cmath>

#include "backend/gtk/CallbackBarrier.hpp"

namespace Corvanta {

namespace {

class GlibTask : public ScheduledTask, public std::enable_shared_from_this<GlibTask> {
  public:
    GlibTask(std::function<void()> work, bool repeats) : work(std::move(work)), repeats(repeats) {}

    void start(double seconds) {
        const double ms = std::max(0.0, std::round(seconds * 1000.0));
        // The source holds the task alive until it is removed; the handle only observes it.
        auto* hold = new std::shared_ptr<GlibTask>(shared_from_this());
        sourceId = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms), &GlibTask::fire,
                                      hold, &GlibTask::release);
    }

    void cancel() override {
        if (cancelled) {
            return;
        }
        cancelled = true;
        // A cancelled task lets go of its work at once, so a closure that holds its own handle
        // does not keep itself alive; during its own run that waits until the run is over.
        if (!running) {
            work = nullptr;
        }
        if (sourceId != 0) {
            const guint id = sourceId;
            sourceId = 0;
            g_source_remove(id);
        }
    }

    bool isCancelled() const override { return cancelled; }

  private:
    static gboolean fire(gpointer data) {
        auto self = *static_cast<std::shared_ptr<GlibTask>*>(data);
        if (self->cancelled) {
            self->sourceId = 0;
            return G_SOURCE_REMOVE;
        }
        if (!self->repeats) {
            self->sourceId = 0;
        }
        self->running = true;
        guardCallback("geplande taak", self->work);
        self->running = false;
        if (self->repeats && !self->cancelled) {
            return G_SOURCE_CONTINUE;
        }
        self->work = nullptr;
        self->sourceId = 0;
        return G_SOURCE_REMOVE;
    }

    static void release(gpointer data) { delete static_cast<std::shared_ptr<GlibTask>*>(data); }

    std::function<void()> work;
    bool repeats;
    bool cancelled = false;
    bool running = false;
    guint sourceId = 0;
};

}  // namespace

double GlibScheduler::mediaTime() const {
    return static_cast<double>(g_get_monotonic_time()) / G_USEC_PER_SEC;
}

TaskHandle GlibScheduler::after(double seconds, std::function<void()> task) {
    auto handle = std::make_shared<GlibTask>(std::move(task), false);
    handle->start(seconds);
    return handle;
}

TaskHandle GlibScheduler::every(double interval, std::function<void()> tick) {
    auto handle = std::make_shared<GlibTask>(std::move(tick), true);
    handle->start(interval);
    return handle;
}

}  // namespace Corvanta
