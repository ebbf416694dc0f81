/*
 * Holds tasks as shared entries in an unsorted list and picks the next one by search whenever time
 * moves. One-shot and repeating tasks both enter through add, and work runs in advance alone,
 * which stall also reaches through runDue. A handle shares its entry with the list, so cancelling
 * marks the entry and a later advance drops it.
 */
#include "fakes/ManualScheduler.hpp"

#include <algorithm>

namespace Corvanta::Fakes {

struct ManualScheduler::Entry {
    double due;
    double interval;  // 0 for a one-shot task
    std::uint64_t sequence;
    std::function<void()> work;
    bool cancelled = false;
    bool finished = false;
    bool running = false;

    // Like the real loop, a cancelled or finished task lets go of its work, so closures that hold
    // their own handle do not keep themselves alive.
    void release() {
        // Work may cancel its own task, and clearing the function then would destroy the closure
        // while it executes; advance releases it afterwards.
        if (!running) {
            work = nullptr;
        }
    }
};

class ManualScheduler::Handle : public ScheduledTask {
  public:
    explicit Handle(std::shared_ptr<Entry> entry) : entry(std::move(entry)) {}
    void cancel() override {
        entry->cancelled = true;
        entry->release();
    }
    bool isCancelled() const override { return entry->cancelled; }

  private:
    std::shared_ptr<Entry> entry;
};

TaskHandle ManualScheduler::after(double seconds, std::function<void()> task) {
    return add(seconds, 0, std::move(task));
}

TaskHandle ManualScheduler::every(double interval, std::function<void()> tick) {
    return add(interval, interval, std::move(tick));
}

TaskHandle ManualScheduler::add(double delay, double interval, std::function<void()> work) {
    auto entry = std::make_shared<Entry>(
        Entry{now + std::max(0.0, delay), interval, nextSequence++, std::move(work)});
    entries.push_back(entry);
    return std::make_shared<Handle>(entry);
}

void ManualScheduler::advance(double seconds) {
    const double target = now + std::max(0.0, seconds);
    for (;;) {
        // Repeated each round, because the work just run may have cancelled other tasks.
        std::erase_if(entries, [](const auto& e) { return e->cancelled || e->finished; });
        auto next =
            std::min_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
                return a->due != b->due ? a->due < b->due : a->sequence < b->sequence;
            });
        if (next == entries.end() || (*next)->due > target) {
            break;
        }
        // An own reference, since work that schedules tasks can reallocate the list.
        std::shared_ptr<Entry> entry = *next;
        // After a stall, one-shot tasks are due in the past, and the clock must not run backwards.
        now = std::max(now, entry->due);
        if (entry->interval > 0) {
            // Rescheduled before the work runs: with interval 2 from time 0, advance(5) ticks at 2
            // and 4 and leaves 6 pending. The new sequence puts it behind tasks already waiting
            // for that same time.
            entry->due += entry->interval;
            entry->sequence = nextSequence++;
        } else {
            entry->finished = true;
        }
        entry->running = true;
        entry->work();
        entry->running = false;
        if (entry->cancelled || entry->finished) {
            entry->release();
        }
    }
    now = target;
}

void ManualScheduler::stall(double seconds) {
    now += std::max(0.0, seconds);
    for (const auto& entry : entries) {
        // A tick due at 1 with interval 1, stalled to 3.5, runs once at 3.5 and next at 4.5.
        // Overdue one-shot tasks keep their earlier due time and so run first.
        if (!entry->cancelled && !entry->finished && entry->interval > 0 && entry->due < now) {
            // Late repeats collapse into one tick, as a timer on a busy loop does.
            entry->due = now;
        }
    }
    runDue();
}

std::size_t ManualScheduler::pendingCount() const {
    return static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(),
                      [](const auto& e) { return !e->cancelled && !e->finished; }));
}

}  // namespace Corvanta::Fakes
