#include "runtime/abort.hpp"

#include <boost/asio/cancellation_state.hpp>

namespace runtime {

void detail::AbortState::abort() {
  std::lock_guard lock(mutex);
  if (aborted) return;
  aborted = true;
  if (!executor) return;
  // The signal belongs to the work's strand; emitting there keeps it in step with the work.
  // The work may end before this runs; its end and this run on the same strand.
  boost::asio::post(*executor, [self = shared_from_this()] {
    {
      std::lock_guard inner(self->mutex);
      if (!self->executor) return;
    }
    self->signal.emit(boost::asio::cancellation_type::terminal);
  });
}

bool AbortHandle::is_aborted() const {
  std::lock_guard lock(state_->mutex);
  return state_->aborted;
}

std::pair<AbortHandle, AbortRegistration> make_abort_pair() {
  auto state = std::make_shared<detail::AbortState>();
  return {AbortHandle(state), AbortRegistration(state)};
}

Task<void> throw_if_aborted() {
  auto state = co_await boost::asio::this_coro::cancellation_state;
  if (state.cancelled() != boost::asio::cancellation_type::none)
    throw boost::system::system_error(boost::asio::error::operation_aborted);
}

}  // namespace runtime
