// What the HOP client reports to its caller while a file transfer runs. The sink is called on
// the transfer's own task and must return without waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace kelvoran_hop {

struct HopEvent {
  struct Waiting {
    bool operator==(const Waiting&) const = default;
  };
  struct Started {
    bool operator==(const Started&) const = default;
  };
  // This many bytes of the file are in place.
  struct BytesDone {
    std::uint64_t bytes = 0;
    bool operator==(const BytesDone&) const = default;
  };
  // A retryable failure is about to be retried after delay_secs seconds.
  struct Retry {
    std::uint64_t attempt = 0;
    std::uint64_t limit = 0;
    std::uint64_t delay_secs = 0;
    std::string reason{};
    bool operator==(const Retry&) const = default;
  };

  std::variant<Waiting, Started, BytesDone, Retry> value;
  bool operator==(const HopEvent&) const = default;
};

using HopSink = std::function<void(const HopEvent&)>;

}  // namespace kelvoran_hop
