#include "desktop/channel.hpp"

#include <charconv>
#include <mutex>

#include "app_core.hpp"
#include "desktop/args.hpp"

namespace desktop {

struct Channel::State {
  std::weak_ptr<detail::AppCore> core;
  std::string window_label;
  std::uint64_t id = 0;
  std::mutex mutex;
  std::uint64_t next = 0;
  bool closed = false;
};

Channel::Channel(std::weak_ptr<detail::AppCore> core, std::string window_label, std::uint64_t id)
    : state_(std::make_shared<State>()) {
  state_->core = std::move(core);
  state_->window_label = std::move(window_label);
  state_->id = id;
}

std::optional<std::uint64_t> Channel::parse_id(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (!std::string_view(text).starts_with(ARG_PREFIX)) return std::nullopt;
  std::uint64_t id = 0;
  const char* first = text.data() + ARG_PREFIX.size();
  const char* last = text.data() + text.size();
  auto [end, error] = std::from_chars(first, last, id);
  if (error != std::errc() || end != last || first == last) return std::nullopt;
  return id;
}

std::expected<void, std::string> Channel::send(Json message) const {
  std::lock_guard lock(state_->mutex);
  if (state_->closed) return std::unexpected(std::string("the channel is closed"));
  auto core = state_->core.lock();
  if (!core) return std::unexpected(std::string(detail::STOPPED));
  // Numbered and queued under one lock, so that numbers follow the main thread's order.
  std::uint64_t index = state_->next++;
  bool queued = core->post([core = core.get(), label = state_->window_label, id = state_->id, index,
                            message = std::move(message)] {
    if (core->backend() != nullptr) core->backend()->deliver_channel_message(label, id, index, message);
  });
  if (!queued) return std::unexpected(std::string(detail::STOPPED));
  return {};
}

void Channel::close() const {
  std::lock_guard lock(state_->mutex);
  if (state_->closed) return;
  state_->closed = true;
  auto core = state_->core.lock();
  if (!core) return;
  core->post([core = core.get(), label = state_->window_label, id = state_->id, count = state_->next] {
    if (core->backend() != nullptr) core->backend()->deliver_channel_end(label, id, count);
  });
}

std::uint64_t Channel::id() const { return state_->id; }
const std::string& Channel::window_label() const { return state_->window_label; }

std::expected<Channel, std::string> ArgReader<Channel>::read(const Json& value, const CommandMessage& msg) {
  auto id = Channel::parse_id(value);
  if (!id) return std::unexpected(invalid_type(value, "a channel"));
  return Channel(msg.app.core(), msg.window_label, *id);
}

}  // namespace desktop
