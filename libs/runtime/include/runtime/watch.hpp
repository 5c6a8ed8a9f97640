// A watched boolean, e.g. a finish signal: one sender, any number of receivers. It starts
// false; the sender sets it true; a receiver can wait until it reads true or the sender is
// gone (dropped). Waiting is abortable.
#pragma once

#include <memory>
#include <utility>

#include "runtime/task.hpp"

namespace runtime {

namespace detail {
struct WatchState;
}

class WatchReceiver {
 public:
  bool value() const;
  // Ends when the value is true (answers true) or the sender is gone (answers the value then).
  Task<bool> wait_until_true() const;

 private:
  friend class WatchSender;
  explicit WatchReceiver(std::shared_ptr<detail::WatchState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::WatchState> state_;
};

class WatchSender {
 public:
  WatchSender();  // value false
  WatchSender(WatchSender&&) noexcept = default;
  WatchSender& operator=(WatchSender&& other) noexcept;
  WatchSender(const WatchSender&) = delete;
  WatchSender& operator=(const WatchSender&) = delete;
  ~WatchSender();

  void set(bool value);
  WatchReceiver subscribe() const { return WatchReceiver(state_); }

 private:
  void close() noexcept;
  std::shared_ptr<detail::WatchState> state_;
};

}  // namespace runtime
