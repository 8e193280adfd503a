// The shared worker budget: order of priorities, user-initiated work run
// inside a long utility job, and parallel loops that never wait for workers
// a busy pool cannot give.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/WorkerPool.h"

namespace volmira::platform {
namespace {

// Keeps the pool's only worker busy until released.
struct Blocker {
  std::promise<void> started;
  std::promise<void> release;
  explicit Blocker(WorkerPool& pool) {
    std::shared_future<void> gate = release.get_future().share();
    pool.submit(WorkPriority::userInitiated, [this, gate] {
      started.set_value();
      gate.wait();
    });
    started.get_future().wait();
  }
};

TEST(WorkerPool, UserInitiatedWorkQueuedLaterRunsFirst) {
  WorkerPool pool(1);
  std::mutex lock;
  std::vector<std::string> order;
  auto record = [&](std::string what) {
    return [&, what] {
      std::lock_guard guard(lock);
      order.push_back(what);
    };
  };
  Blocker blocker(pool);
  pool.submit(WorkPriority::utility, record("utility 1"));
  pool.submit(WorkPriority::utility, record("utility 2"));
  pool.submit(WorkPriority::userInitiated, record("user 1"));
  pool.submit(WorkPriority::userInitiated, record("user 2"));
  blocker.release.set_value();
  ASSERT_TRUE(pool.waitForIdle(20000));
  EXPECT_EQ(order, (std::vector<std::string>{"user 1", "user 2", "utility 1", "utility 2"}));
}

TEST(WorkerPool, ALongUtilityJobRunsWaitingUserInitiatedWorkBetweenItsSteps) {
  WorkerPool pool(1);
  std::promise<void> started;
  std::promise<void> submitted;
  std::shared_future<void> ready = submitted.get_future().share();
  std::atomic<int> stepsBeforeUser{-1};
  std::atomic<int> steps{0};
  std::atomic<WorkPriority> priorityInside{WorkPriority::utility};
  pool.submit(WorkPriority::utility, [&] {
    started.set_value();
    ready.wait();
    for (int step = 0; step < 5; ++step) {
      pool.yieldToUrgent();
      ++steps;
    }
  });
  started.get_future().wait();  // the only worker is inside the utility job
  pool.submit(WorkPriority::userInitiated, [&] {
    stepsBeforeUser = steps.load();
    priorityInside = currentWorkPriority();
    pool.yieldToUrgent();  // does nothing inside user-initiated work
  });
  submitted.set_value();
  ASSERT_TRUE(pool.waitForIdle(20000));
  // Run at the job's first step, not after its end.
  EXPECT_EQ(stepsBeforeUser.load(), 0);
  EXPECT_EQ(priorityInside.load(), WorkPriority::userInitiated);
  EXPECT_EQ(steps.load(), 5);
}

TEST(WorkerPool, RunSharedFinishesOnTheCallerWhenNoWorkerIsFree) {
  WorkerPool pool(1);
  Blocker blocker(pool);
  // Every piece is taken by the calling thread; the queued helpers find nothing left.
  std::atomic<int> next{0};
  std::atomic<int> done{0};
  const std::function<void()> body = [&] {
    while (next.fetch_add(1) < 100) ++done;
  };
  pool.runShared(3, body);
  EXPECT_EQ(done.load(), 100);
  blocker.release.set_value();
  ASSERT_TRUE(pool.waitForIdle(20000));
  EXPECT_EQ(done.load(), 100);
}

TEST(WorkerPool, RunSharedUsesFreeWorkers) {
  WorkerPool pool(4);
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::promise<void> allIn;
  std::shared_future<void> gate = allIn.get_future().share();
  std::atomic<bool> opened{false};
  const std::function<void()> body = [&] {
    const int now = ++inside;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    if (now == 4 && !opened.exchange(true)) allIn.set_value();
    gate.wait_for(std::chrono::seconds(20));
  };
  pool.runShared(3, body);
  EXPECT_EQ(most.load(), 4);
}

}  // namespace
}  // namespace volmira::platform

namespace volmira::platform {
namespace {

// Starting threads fails as it does when the system has no memory or threads
// left, after `allowed` starts: the pool never ends the process, runs its jobs
// on the threads it got, and says when a job cannot run at all.
struct StartFailureCase {
  const char* name;
  int allowed;
  bool runs;
};

class ThreadStartFailureTest : public ::testing::TestWithParam<StartFailureCase> {
 protected:
  void TearDown() override { limitThreadStartsForTesting(-1); }
};

TEST_P(ThreadStartFailureTest, JobsRunOnTheThreadsThereAreOrReportThatTheyCannot) {
  limitThreadStartsForTesting(GetParam().allowed);
  WorkerPool pool(4);
  std::atomic<int> ran{0};
  std::atomic<int> failed{0};
  for (int i = 0; i < 8; ++i) {
    const bool queued = pool.submit(
        WorkPriority::utility, [&] { ++ran; }, [&] { ++failed; });
    EXPECT_EQ(queued, GetParam().runs);
  }
  ASSERT_TRUE(pool.waitForIdle(20000));
  EXPECT_EQ(ran, GetParam().runs ? 8 : 0);
  EXPECT_EQ(failed, GetParam().runs ? 0 : 8);
  // Once the system gives threads again, the pool takes them.
  limitThreadStartsForTesting(-1);
  EXPECT_TRUE(pool.submit(WorkPriority::utility, [&] { ++ran; }));
  ASSERT_TRUE(pool.waitForIdle(20000));
  EXPECT_EQ(ran, GetParam().runs ? 9 : 1);
}

INSTANTIATE_TEST_SUITE_P(Starts, ThreadStartFailureTest,
                         ::testing::Values(StartFailureCase{"none", 0, false}, StartFailureCase{"one", 1, true},
                                           StartFailureCase{"three", 3, true}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(WorkerPool, AJobThatThrowsRunsItsFailureAndThePoolGoesOn) {
  WorkerPool pool(1);
  std::atomic<int> failures{0};
  std::atomic<bool> after{false};
  pool.submit(
      WorkPriority::userInitiated, [] { throw std::bad_alloc(); }, [&] { ++failures; });
  pool.submit(WorkPriority::utility, [] { throw std::runtime_error("no handler"); });
  pool.submit(WorkPriority::utility, [&] { after = true; });
  ASSERT_TRUE(pool.waitForIdle(20000));
  EXPECT_EQ(failures, 1);
  EXPECT_TRUE(after);
}

TEST(WorkerPool, RunSharedHandsAHelpersExceptionToTheCaller) {
  WorkerPool pool(3);
  std::atomic<int> copies{0};
  std::atomic<bool> callerReturned{false};
  auto body = [&] {
    // The caller's copy waits for a helper's, so that one of them surely throws on a worker.
    if (++copies > 1) throw std::bad_alloc();
    for (int i = 0; i < 2000 && copies < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    callerReturned = true;
  };
  bool thrown = false;
  try {
    pool.runShared(2, body);
  } catch (const std::bad_alloc&) {
    thrown = true;
  }
  EXPECT_TRUE(thrown);
  EXPECT_TRUE(callerReturned);
}

}  // namespace
}  // namespace volmira::platform
