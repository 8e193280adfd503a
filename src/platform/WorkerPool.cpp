/*
 * Runs queued jobs on a set of kept threads, urgent ones first. submit puts a job on one of two
 * queues and wakes a worker; workLoop takes it off under mutex_, and run calls it unlocked with
 * the thread's priority set to the job's. Two thread-local values tell a job which pool and
 * priority it runs under, which lets yieldToUrgent take urgent work in the middle of a utility job
 * and runShared pass its caller's priority on to helpers. Destruction drains both queues before
 * the threads end.
 */
#include "platform/WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "platform/Cpus.h"

namespace volmira::platform {

namespace {

thread_local WorkPriority currentPriority = WorkPriority::utility;
thread_local WorkerPool* currentPool = nullptr;

// Starts still allowed; -1 means no limit. With 2, two starts succeed and the third throws.
std::atomic<int> startsAllowed{-1};
std::atomic<bool> jobsFail{false};

std::thread startThread(std::function<void()> body) {
  for (int allowed = startsAllowed.load(); allowed >= 0;) {
    if (allowed == 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    // A failed exchange reloads `allowed`, so the loop checks for 0 again and concurrent starts
    // cannot overspend the count.
    if (startsAllowed.compare_exchange_weak(allowed, allowed - 1)) break;
  }
  return std::thread(std::move(body));
}

// A failure handler must not end the process either.
void runFailed(const std::function<void()>& failed) {
  if (!failed) return;
  try {
    failed();
  } catch (...) {
  }
}

}  // namespace

void limitThreadStartsForTesting(int allowed) { startsAllowed.store(allowed < 0 ? -1 : allowed); }

void failJobsForTesting(bool fail) { jobsFail.store(fail); }

WorkPriority currentWorkPriority() { return currentPriority; }

WorkerPool::WorkerPool(int threads) { setThreadCount(threads); }

WorkerPool::~WorkerPool() {
  {
    MutexLock lock(mutex_);
    // Set under the mutex, so that a worker between its check and its wait cannot miss the
    // wake-up. The joins come after the unlock because workers need the mutex to finish.
    closing_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

WorkerPool& WorkerPool::shared() {
  // Never destroyed: jobs still running at exit must not find it gone.
  static WorkerPool* pool = new WorkerPool(usableCpus());
  return *pool;
}

int WorkerPool::threadCount() const {
  MutexLock lock(mutex_);
  return limit_;
}

void WorkerPool::setThreadCount(int threads) {
  {
    MutexLock lock(mutex_);
    // A lower limit ends no thread: the surplus ones stay in workLoop's wait, held back by
    // running_ < limit_.
    limit_ = std::max(1, threads);
    startThreads();
  }
  wake_.notify_all();
}

void WorkerPool::startThreads() {
  // Threads are started as needed and kept; the limit decides how many run
  // jobs. When the system refuses one, the pool works with those it has and
  // tries again at the next submit.
  try {
    threads_.reserve(static_cast<size_t>(limit_));
    while (static_cast<int>(threads_.size()) < limit_) threads_.push_back(startThread([this] { workLoop(); }));
  } catch (const std::exception&) {
  }
}

bool WorkerPool::submit(WorkPriority priority, std::function<void()> work, std::function<void()> failed) {
  bool queued = false;
  {
    MutexLock lock(mutex_);
    if (static_cast<int>(threads_.size()) < limit_) startThreads();
    if (!threads_.empty()) {
      try {
        std::deque<Task>& queue = priority == WorkPriority::userInitiated ? urgent_ : utility_;
        // `failed` is copied, not moved, because it is still needed below if the queue cannot
        // grow.
        queue.push_back({priority, std::move(work), failed});
        if (priority == WorkPriority::userInitiated) urgentQueued_.fetch_add(1, std::memory_order_release);
        queued = true;
      } catch (const std::bad_alloc&) {
      }
    }
  }
  if (!queued) {
    // Called after the unlock, so the handler may use the pool itself.
    runFailed(failed);
    return false;
  }
  wake_.notify_one();
  return true;
}

void WorkerPool::run(Task& task) {
  // Restored at the end because runs nest: yieldToUrgent runs an urgent task inside a utility job,
  // which must then go on as utility.
  const WorkPriority previous = currentPriority;
  currentPriority = task.priority;
  try {
    if (jobsFail.load()) throw std::bad_alloc();
    task.work();
  } catch (...) {
    runFailed(task.failed);
  }
  task.work = nullptr;  // whatever it captured goes before the priority is restored
  task.failed = nullptr;
  currentPriority = previous;
}

void WorkerPool::workLoop() {
  currentPool = this;
  MutexLock lock(mutex_);
  for (;;) {
    for (;;) {
      const bool queued = !urgent_.empty() || !utility_.empty();
      // Closing alone does not end a worker while jobs are queued. With a limit of 2 and two jobs
      // running, a third stays queued until running_ drops.
      if ((closing_ && !queued) || (queued && running_ < limit_)) break;
      lock.wait(wake_);
    }
    if (urgent_.empty() && utility_.empty()) return;  // closing
    Task task;
    if (!urgent_.empty()) {
      task = std::move(urgent_.front());
      urgent_.pop_front();
      urgentQueued_.fetch_sub(1, std::memory_order_relaxed);
    } else {
      task = std::move(utility_.front());
      utility_.pop_front();
    }
    ++running_;
    lock.unlock();
    run(task);
    lock.lock();
    --running_;
    if (running_ == 0 && urgent_.empty() && utility_.empty()) idle_.notify_all();
    // Another worker may have been held back by the limit.
    if (!urgent_.empty() || !utility_.empty()) wake_.notify_one();
  }
}

bool WorkerPool::takeUrgent(Task& task) {
  MutexLock lock(mutex_);
  if (urgent_.empty()) return false;
  task = std::move(urgent_.front());
  urgent_.pop_front();
  urgentQueued_.fetch_sub(1, std::memory_order_relaxed);
  return true;
}

void WorkerPool::yieldToUrgent() {
  // While an urgent task runs here the priority is userInitiated, so a nested call returns at once
  // and urgent jobs do not stack up.
  if (currentPool != this || currentPriority != WorkPriority::utility) return;
  // A cheap look without the lock; takeUrgent checks the queue itself under the mutex, so an
  // outdated count does no harm.
  if (urgentQueued_.load(std::memory_order_acquire) == 0) return;
  Task task;
  while (takeUrgent(task)) run(task);
}

// The caller does its own share and then waits just for helpers that have started, so a full pool
// cannot block it, even when the caller is itself a job.
void WorkerPool::runShared(int helpers, const std::function<void()>& body) {
  struct Share {
    Mutex mutex;
    std::condition_variable finished;  // waits on mutex
    int active GUARDED_BY(mutex) = 0;
    bool closed GUARDED_BY(mutex) = false;
    const std::function<void()>* body = nullptr;
    std::exception_ptr error GUARDED_BY(mutex);
  };
  // Shared ownership, since a helper may leave the queue after this call has returned.
  auto share = std::make_shared<Share>();
  share->body = &body;
  const WorkPriority priority = currentPriority;
  for (int i = 0; i < helpers; ++i) {
    submit(priority, [share] {
      {
        MutexLock lock(share->mutex);
        // Past this point `body` may be gone, so a late helper leaves without touching it.
        if (share->closed) return;
        ++share->active;
      }
      std::exception_ptr error;
      try {
        (*share->body)();
      } catch (...) {
        error = std::current_exception();
      }
      MutexLock lock(share->mutex);
      if (error && !share->error) share->error = error;
      if (--share->active == 0) share->finished.notify_all();
    });
  }
  std::exception_ptr error;
  try {
    body();
  } catch (...) {
    error = std::current_exception();
  }
  {
    MutexLock lock(share->mutex);
    // Helpers check `closed` and raise `active` under this same mutex, so none can start once the
    // count is seen at 0.
    share->closed = true;
    while (share->active != 0) lock.wait(share->finished);
    // The caller's own exception wins over a helper's; among helpers the first one recorded is
    // kept.
    if (!error) error = share->error;
  }
  if (error) std::rethrow_exception(error);
}

bool WorkerPool::waitForIdle(int timeoutMilliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  MutexLock lock(mutex_);
  for (;;) {
    // Tasks run through yieldToUrgent are not counted in running_, but the utility job around them
    // is.
    if (running_ == 0 && urgent_.empty() && utility_.empty()) return true;
    if (!lock.waitUntil(idle_, deadline)) return running_ == 0 && urgent_.empty() && utility_.empty();
  }
}

}  // namespace volmira::platform
