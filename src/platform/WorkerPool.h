#pragma once
// The one budget of background threads: a pool sized to the usable CPUs that
// takes user-initiated work before utility work. Parallel loops inside a job
// borrow workers from it instead of starting threads of their own.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ThreadSafety.h"

namespace volmira::platform {

enum class WorkPriority { userInitiated, utility };

class WorkerPool {
 public:
  // At most `threads` jobs run at once (at least 1).
  explicit WorkerPool(int threads);
  // Runs what is queued, then joins the workers.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The process's pool, sized to usableCpus().
  static WorkerPool& shared();

  int threadCount() const;
  // Changes how many jobs may run at once; jobs already running go on.
  void setThreadCount(int threads);

  // Queues `work`. When no worker thread exists and none can be started, the
  // job is not queued: `failed` runs on the calling thread and the result is
  // false. A job that ends by an exception runs `failed` on its worker; the
  // process goes on either way.
  bool submit(WorkPriority priority, std::function<void()> work, std::function<void()> failed = {});

  // Runs `body` on the calling thread and on up to `helpers` workers at the
  // caller's priority; returns once every copy that started has returned.
  // Copies that a busy pool had not started by then never run, so the body
  // must share out its pieces itself (an atomic index, a queue). An exception
  // from a helper's copy is thrown again here once every copy has returned.
  void runShared(int helpers, const std::function<void()>& body);

  // For long utility jobs, between two steps: runs the user-initiated work
  // that waits for a worker on this thread now, so that it does not wait for
  // the job's end. Does nothing elsewhere.
  void yieldToUrgent();

  // Waits until nothing is queued or running; false after the timeout.
  bool waitForIdle(int timeoutMilliseconds);

 private:
  struct Task {
    WorkPriority priority;
    std::function<void()> work;
    std::function<void()> failed;
  };
  // Starts threads up to the limit as far as the system allows.
  void startThreads() REQUIRES(mutex_);
  void workLoop();
  void run(Task& task);
  bool takeUrgent(Task& task);

  // wake_ and idle_ wait on it; urgentQueued_ is a hint read without it.
  mutable Mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Task> urgent_ GUARDED_BY(mutex_);
  std::deque<Task> utility_ GUARDED_BY(mutex_);
  std::atomic<size_t> urgentQueued_{0};
  std::vector<std::thread> threads_ GUARDED_BY(mutex_);
  int limit_ GUARDED_BY(mutex_) = 1;
  int running_ GUARDED_BY(mutex_) = 0;  // jobs taken off the queues and not yet finished
  bool closing_ GUARDED_BY(mutex_) = false;
};

// For tests: after `allowed` more successful starts, starting a pool thread
// fails as it does when the system has no memory or threads left; a negative
// value lifts that.
void limitThreadStartsForTesting(int allowed);
// For tests: while true, every job a pool takes up ends at once as if it ran
// out of memory.
void failJobsForTesting(bool fail);

// The priority of the job the calling thread runs; utility outside the pool.
WorkPriority currentWorkPriority();

// Runs `body(i)` for every i in [0, count), handing out slices of `slice`
// indices to the calling thread and up to `helpers` idle workers of the shared
// pool; with no helpers, on the calling thread alone, in order.
template <typename Body>
void parallelForEach(size_t count, size_t slice, int helpers, const Body& body) {
  if (helpers <= 0) {
    for (size_t i = 0; i < count; ++i) body(i);
    return;
  }
  std::atomic<size_t> next{0};
  const std::function<void()> run = [&] {
    for (size_t begin = next.fetch_add(slice, std::memory_order_relaxed); begin < count;
         begin = next.fetch_add(slice, std::memory_order_relaxed)) {
      const size_t end = std::min(count, begin + slice);
      for (size_t i = begin; i < end; ++i) body(i);
    }
  };
  WorkerPool::shared().runShared(helpers, run);
}

}  // namespace volmira::platform
