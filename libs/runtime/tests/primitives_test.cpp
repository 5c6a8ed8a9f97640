// Semaphore, AsyncMutex, TryRwLock and the watched boolean, run on the global runtime.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/abort.hpp"
#include "runtime/async_mutex.hpp"
#include "runtime/runtime.hpp"
#include "runtime/semaphore.hpp"
#include "runtime/try_rw_lock.hpp"
#include "runtime/watch.hpp"

namespace runtime {
namespace {

using namespace std::chrono_literals;

// Blocks the test thread until `done` holds; false after five seconds.
template <typename Condition>
bool wait_until(Condition done) {
  // Each round sleeps for at least 1 ms, so on a loaded machine the limit can be longer. The
  // condition runs on the calling thread, up to 5001 times, and should be cheap and without side
  // effects.
  for (int i = 0; i < 5000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  // One last look, as the condition may have come true during the final sleep.
  return done();
}

// A thread-safe record of what tasks did, in order.
class Journal {
 public:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
  }
  // Returns a copy, so the caller can compare it without the lock while tasks go on adding.
  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

TEST(Semaphore, TryAcquireTakesFreePermitsAndGivesThemBack) {
  Semaphore semaphore(2);
  auto first = semaphore.try_acquire();
  auto second = semaphore.try_acquire();
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(semaphore.try_acquire());
  // Emptying the optional destroys the permit inside it, and that is what gives it back.
  first.reset();
  EXPECT_EQ(semaphore.available(), 1u);
  auto third = semaphore.try_acquire();
  EXPECT_TRUE(third);
}

TEST(Semaphore, WaitersAreServedInArrivalOrder) {
  Semaphore semaphore(1);
  Journal journal;
  auto held = semaphore.try_acquire();
  ASSERT_TRUE(held);
  std::vector<std::future<void>> done;
  for (int i = 0; i < 3; ++i) {
    done.push_back(spawn(
        [](Semaphore& s, Journal& j, int n) -> Task<void> {
          j.add("waiting " + std::to_string(n));
          auto permit = co_await s.acquire();
          j.add("got " + std::to_string(n));
        }(semaphore, journal, i),
        boost::asio::use_future));
    // The next task starts only once this one is queued, so arrival order is the loop's.
    ASSERT_TRUE(wait_until([&] { return semaphore.waiting() == static_cast<std::size_t>(i) + 1; }));
  }
  // One release sets off the whole chain: task 0 gets the permit, writes its entry and ends, which
  // frees the permit for task 1, and so on. As there is just one permit, the "got" entries are
  // written in the order of service.
  held.reset();
  for (auto& f : done) f.get();
  auto entries = journal.entries();
  std::vector<std::string> expected{"waiting 0", "waiting 1", "waiting 2", "got 0", "got 1", "got 2"};
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(semaphore.available(), 1u);
}

TEST(Semaphore, AbortedWaitTakesNoPermitAndLeavesTheQueue) {
  Semaphore semaphore(1);
  auto held = semaphore.try_acquire();
  auto [handle, registration] = make_abort_pair();
  std::atomic<bool> waiting{false};
  auto result = spawn(
      [](Semaphore& s, AbortRegistration r, std::atomic<bool>& w) -> Task<bool> {
        auto work = [](Semaphore& sem, std::atomic<bool>& flag) -> Task<void> {
          flag = true;
          auto permit = co_await sem.acquire();
        };
        auto outcome = co_await abortable(std::move(r), work(s, w));
        co_return outcome.has_value();
      }(semaphore, std::move(registration), waiting),
      boost::asio::use_future);
  // The flag is set just before acquire(), so alone it doesn't prove that the task is queued.
  // Aborting too early would test a different case.
  ASSERT_TRUE(wait_until([&] { return waiting && semaphore.waiting() == 1; }));
  handle.abort();
  EXPECT_FALSE(result.get());
  EXPECT_EQ(semaphore.waiting(), 0u);
  // The permit is freed only after the abort. If the dead waiter were still in the queue the
  // permit would go to it, and available() would show 0 instead of 1.
  held.reset();
  EXPECT_EQ(semaphore.available(), 1u);
  EXPECT_TRUE(semaphore.try_acquire());
}

TEST(AsyncMutex, SerialisesTasksInArrivalOrder) {
  AsyncMutex mutex;
  Journal journal;
  auto lock = mutex.try_lock();
  ASSERT_TRUE(lock);
  // The lock is already held by this same thread, and a second attempt still gets nothing: the
  // mutex doesn't let its holder in again.
  EXPECT_FALSE(mutex.try_lock());
  std::vector<std::future<void>> done;
  for (int i = 0; i < 3; ++i) {
    done.push_back(spawn(
        [](AsyncMutex& m, Journal& j, int n) -> Task<void> {
          j.add("queued " + std::to_string(n));
          auto hold = co_await m.lock();
          j.add("in " + std::to_string(n));
          // Both entries are written under the lock, so each "in" must be followed directly by its
          // own "out"; two tasks inside at once could mix them.
          j.add("out " + std::to_string(n));
        }(mutex, journal, i),
        boost::asio::use_future));
    ASSERT_TRUE(wait_until([&] { return mutex.waiting() == static_cast<std::size_t>(i) + 1; }));
  }
  // This releases the mutex through the hold itself; the optional keeps its value, but the value
  // no longer holds anything.
  lock->unlock();
  for (auto& f : done) f.get();
  std::vector<std::string> expected{"queued 0", "queued 1", "queued 2", "in 0", "out 0",
                                    "in 1",     "out 1",    "in 2",     "out 2"};
  EXPECT_EQ(journal.entries(), expected);
  EXPECT_FALSE(mutex.is_locked());
}

TEST(TryRwLock, ReadersShareWritersExclude) {
  TryRwLock lock;
  auto reader1 = lock.try_read();
  auto reader2 = lock.try_read();
  ASSERT_TRUE(reader1 && reader2);
  EXPECT_FALSE(lock.try_write());
  reader1.reset();
  // One reader of two is gone, but the other still keeps writers out.
  EXPECT_FALSE(lock.try_write());
  reader2.reset();
  auto writer = lock.try_write();
  ASSERT_TRUE(writer);
  EXPECT_FALSE(lock.try_read());
  EXPECT_FALSE(lock.try_write());
  // The optional stays set after release(), so the read below succeeds because of the release and
  // not because the writer's guard was destroyed.
  writer->release();
  EXPECT_TRUE(lock.try_read());
}

TEST(Watch, WaitEndsWhenSetOrWhenTheSenderIsGone) {
  auto sender = std::make_unique<WatchSender>();
  auto receiver = sender->subscribe();
  EXPECT_FALSE(receiver.value());

  auto set_later = spawn(receiver.wait_until_true(), boost::asio::use_future);
  std::this_thread::sleep_for(5ms);
  // A wait of zero only asks for the state: still running after 5 ms, so the task really waits for
  // the value to be set.
  EXPECT_EQ(set_later.wait_for(0s), std::future_status::timeout);
  sender->set(true);
  EXPECT_TRUE(set_later.get());
  EXPECT_TRUE(block_on(receiver.wait_until_true()));  // already true: at once

  auto other = std::make_unique<WatchSender>();
  auto orphan = other->subscribe();
  auto dropped = spawn(orphan.wait_until_true(), boost::asio::use_future);
  std::this_thread::sleep_for(5ms);
  // Destroying the sender ends the wait with false, so a receiver whose value can no longer change
  // isn't left hanging and can tell this from a true value.
  other.reset();
  EXPECT_FALSE(dropped.get());
}

TEST(Watch, ManyReceiversWakeTogether) {
  WatchSender sender;
  std::vector<std::future<bool>> waits;
  // Each receiver is a temporary that is gone at the end of this statement, while its wait goes
  // on. The waiting task therefore can't depend on the receiver object it was started from.
  for (int i = 0; i < 8; ++i) waits.push_back(spawn(sender.subscribe().wait_until_true(), boost::asio::use_future));
  std::this_thread::sleep_for(5ms);
  sender.set(true);
  for (auto& w : waits) EXPECT_TRUE(w.get());
}

}  // namespace
}  // namespace runtime
