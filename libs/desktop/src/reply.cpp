/*
 * Passes at most one reply to a command's sink. Copies of a responder share one state, and the
 * last copy to go away unanswered sends an error instead.
 */
#include "desktop/reply.hpp"

#include <atomic>

namespace desktop {

struct Responder::State {
  std::string command;
  std::function<void(Reply)> sink;
  std::atomic<bool> answered{false};

  ~State() {
    if (!answered.exchange(true) && sink) sink(Reply::error("Command " + command + " ended without an answer"));
  }
};

Responder::Responder(std::string command, std::function<void(Reply)> sink)
    : state_(std::make_shared<State>()) {
  state_->command = std::move(command);
  state_->sink = std::move(sink);
}

void Responder::respond(Reply reply) const {
  // The atomic exchange picks a single winner among threads; later replies are dropped.
  if (!state_ || state_->answered.exchange(true)) return;
  if (state_->sink) state_->sink(std::move(reply));
}

bool Responder::answered() const { return state_ && state_->answered.load(); }

}  // namespace desktop
