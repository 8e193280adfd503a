#pragma once
// Clang's thread-safety analysis (-Wthread-safety): which mutex guards which
// member and what a function needs held, checked at compile time. The macros
// expand to nothing elsewhere. libstdc++'s std::mutex and std::lock_guard
// carry no annotations, so guarded state uses Mutex and MutexLock instead.
#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define VOLMIRA_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VOLMIRA_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) VOLMIRA_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY VOLMIRA_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) VOLMIRA_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) VOLMIRA_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) VOLMIRA_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) VOLMIRA_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) VOLMIRA_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) VOLMIRA_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) VOLMIRA_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(x) VOLMIRA_THREAD_ANNOTATION(lock_returned(x))

namespace volmira {

// A std::mutex the analysis knows as a capability.
class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  bool try_lock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

// Holds a Mutex for its scope. A condition variable waits through it; the
// wait gives the mutex up and takes it back, so what the caller reads after
// a wait is still guarded. Write waits as loops in the function holding the
// lock (`while (!ready_) guard.wait(changed_);`): the analysis cannot tell
// that a predicate lambda runs with the mutex held.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  // Takes over a mutex the caller already holds (after a successful try_lock).
  MutexLock(Mutex& mutex, std::adopt_lock_t) REQUIRES(mutex) : lock_(mutex.mutex_, std::adopt_lock) {}
  ~MutexLock() RELEASE() {}
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  // Gives the mutex up inside the scope, and takes it back.
  void unlock() RELEASE() { lock_.unlock(); }
  void lock() ACQUIRE() { lock_.lock(); }

  void wait(std::condition_variable& condition) { condition.wait(lock_); }
  // False when `deadline` passed first.
  bool waitUntil(std::condition_variable& condition, std::chrono::steady_clock::time_point deadline) {
    return condition.wait_until(lock_, deadline) == std::cv_status::no_timeout;
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace volmira
