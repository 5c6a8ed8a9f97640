#pragma once
// A channel that the front end created and passed as a command argument: the native side sends
// numbered messages, then an end marker. The page hands them to its handler in number order.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace desktop {

using Json = nlohmann::ordered_json;

namespace detail {
class AppCore;
}

class Channel {
 public:
  // How a channel travels in an argument object: this prefix followed by its decimal id.
  static constexpr std::string_view ARG_PREFIX = "__CHANNEL__:";

  Channel(std::weak_ptr<detail::AppCore> core, std::string window_label, std::uint64_t id);

  // Reads the argument form; nullopt when `value` is not a channel.
  static std::optional<std::uint64_t> parse_id(const Json& value);

  // Any thread. Messages are numbered 0, 1, … in the order of the calls. Fails once closed.
  std::expected<void, std::string> send(Json message) const;
  // Sends the end marker once; later calls do nothing.
  void close() const;

  std::uint64_t id() const;
  const std::string& window_label() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace desktop
