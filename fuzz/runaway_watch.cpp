// The clock and heap watch of the runaway target.
#include "runaway_watch.h"

#include <pthread.h>
#include <sanitizer/allocator_interface.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace runaway {

namespace {

using Clock = std::chrono::steady_clock;

// Live bytes of the whole process since the hooks went in (blocks made before and freed
// after may take it below zero: only differences count).
std::atomic<int64_t> live{0};
std::atomic<int64_t> peak{0};

void OnMalloc(const volatile void*, std::size_t size) {
  int64_t now = live.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed) +
                static_cast<int64_t>(size);
  int64_t seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}

void OnFree(const volatile void* block) {
  // A block the allocator does not own is the sanitizer's to report, not ours to size.
  if (!block || !__sanitizer_get_ownership(block)) return;
  live.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(block)),
                 std::memory_order_relaxed);
}

// The run being watched. `startTicks` is zero between runs; it is stored last when a run
// begins (and first when it ends), so the watcher reads the other fields only while they
// hold still.
struct Watched {
  std::string description;
  Bounds bounds;
  int64_t baseline = 0;
  pthread_t thread{};
  std::atomic<int64_t> startTicks{0};
  std::atomic<bool> fired{false};
};

Watched watched;

double SecondsSince(int64_t ticks) {
  Clock::duration elapsed = Clock::now().time_since_epoch() - Clock::duration(ticks);
  return std::chrono::duration<double>(elapsed).count();
}

double Megabytes(int64_t bytes) {
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Written straight to the descriptor: the heap may be where things went wrong. Both
// figures, whichever bound was crossed.
void Say(const char* what, double seconds, int64_t grown) {
  char line[320];
  int length = std::snprintf(
      line, sizeof line,
      "\n==fuzz_runaway== RUNAWAY %s: %.2f s (bound %.2f s), live heap +%.1f MB "
      "(bound %.1f MB) in: ",
      what, seconds, watched.bounds.seconds, Megabytes(grown),
      Megabytes(static_cast<int64_t>(watched.bounds.liveBytes)));
  if (length > 0) (void)!write(2, line, static_cast<std::size_t>(length));
  (void)!write(2, watched.description.data(), watched.description.size());
  (void)!write(2, "\n", 1);
}

// A finding seen by the watcher: the run's thread gets the abort, so that the stack the
// fuzzer prints is the one that ran away. Should that thread never take the signal, the
// watcher aborts after a while itself.
void FireFromWatcher(const char* what, double seconds, int64_t grown) {
  if (watched.fired.exchange(true)) return;
  Say(what, seconds, grown);
  pthread_kill(watched.thread, SIGABRT);
  std::this_thread::sleep_for(std::chrono::seconds(20));
  std::abort();
}

void CheckWhileRunning() {
  int64_t ticks = watched.startTicks.load(std::memory_order_acquire);
  if (ticks == 0) return;
  double seconds = SecondsSince(ticks);
  int64_t grown = live.load(std::memory_order_relaxed) - watched.baseline;
  if (seconds > watched.bounds.seconds) FireFromWatcher("time", seconds, grown);
  if (grown > static_cast<int64_t>(watched.bounds.liveBytes))
    FireFromWatcher("memory", seconds, grown);
}

void Watch() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    CheckWhileRunning();
  }
}

void StartOnce() {
  static const bool started = [] {
    __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
    std::thread(Watch).detach();
    return true;
  }();
  (void)started;
}

}  // namespace

bool Measuring() {
  static const bool measuring = [] {
    const char* value = std::getenv("FUZZ_RUNAWAY_MEASURE");
    return value && std::strcmp(value, "0") != 0 && *value;
  }();
  return measuring;
}

void BeginRun(const std::string& description, const Bounds& bounds) {
  StartOnce();
  watched.description = description;
  watched.bounds = bounds;
  watched.thread = pthread_self();
  watched.baseline = live.load(std::memory_order_relaxed);
  peak.store(watched.baseline, std::memory_order_relaxed);
  watched.startTicks.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
}

Figures EndRun() {
  int64_t ticks = watched.startTicks.exchange(0, std::memory_order_acq_rel);
  Figures figures;
  figures.seconds = SecondsSince(ticks);
  int64_t grown = peak.load(std::memory_order_relaxed) - watched.baseline;
  figures.peakBytes = grown > 0 ? static_cast<uint64_t>(grown) : 0;
  if (Measuring())
    std::fprintf(stderr, "==fuzz_runaway== %.3f s, live heap peak +%.1f MB: %s\n",
                 figures.seconds, Megabytes(grown), watched.description.c_str());
  if (watched.fired.exchange(true)) return figures;  // the watcher is reporting it
  if (figures.seconds > watched.bounds.seconds) {
    Say("time", figures.seconds, grown);
    std::abort();
  }
  if (grown > static_cast<int64_t>(watched.bounds.liveBytes)) {
    Say("memory (peak)", figures.seconds, grown);
    std::abort();
  }
  watched.fired.store(false);
  return figures;
}

}  // namespace runaway
