#pragma once
// The one file operation (Trash or transfer) whose worker may still be
// running: the model asks it to stop when it goes away and waits for it, so
// that its records are saved rather than dropped.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace volmira {

class FileBatch {
 public:
  // The worker's first step: false when the model already went away, and
  // then nothing is to be done.
  bool begin() {
    std::lock_guard guard(lock_);
    if (stopRequested_) return false;
    started_ = true;
    running().fetch_add(1);
    return true;
  }
  // Checked by the worker between items.
  bool stopRequested() {
    std::lock_guard guard(lock_);
    return stopRequested_;
  }
  // The worker's last step.
  void finish() {
    std::lock_guard guard(lock_);
    if (started_ && !finished_) running().fetch_sub(1);
    finished_ = true;
    changed_.notify_all();
  }
  // Whether a worker of this process is between begin() and finish(): only
  // then may the journal hold lines of this process that are still in flight.
  static bool anyRunning() { return running().load() > 0; }
  // Asks the worker to stop after its current item and waits for it, at most
  // `limit` (what it moved is in the journal either way).
  void stopAndWait(std::chrono::milliseconds limit) {
    std::unique_lock guard(lock_);
    stopRequested_ = true;
    if (!started_) return;
    changed_.wait_for(guard, limit, [this] { return finished_; });
  }

 private:
  static std::atomic<int>& running() {
    static std::atomic<int> count{0};
    return count;
  }
  std::mutex lock_;  // guards the three flags below; changed_ waits on it
  std::condition_variable changed_;
  bool stopRequested_ = false;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace volmira
