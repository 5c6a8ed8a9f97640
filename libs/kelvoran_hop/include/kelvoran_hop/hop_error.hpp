// The one error type of the HOP client, with the sentence each kind shows to the user and,
// for the kinds that are retried, the reason a retry announces.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kelvoran_hop {

class HopError {
 public:
  enum Kind {
    AccessExpired,
    PrepareFailed,
    ConnectionInterrupted,
    StorageUnavailable,
    VerificationFailed,
    LocalIo,
    FileConflict,
  };

  HopError(Kind kind) noexcept : kind_(kind) {}  // NOLINT: a kind is an error
  // LocalIo with the file-system error that caused it.
  static HopError local_io(std::string cause) {
    HopError error(LocalIo);
    error.cause_ = std::move(cause);
    return error;
  }

  Kind kind() const noexcept { return kind_; }
  // The sentence the user sees; for LocalIo without its cause.
  std::string_view message() const noexcept;
  // The reason a Retry event gives, for the kinds that are retried.
  std::optional<std::string_view> retry_reason() const noexcept;
  // LocalIo: the underlying file-system error; empty otherwise.
  const std::string& cause() const noexcept { return cause_; }

  friend bool operator==(const HopError& a, const HopError& b) noexcept { return a.kind_ == b.kind_; }

 private:
  Kind kind_;
  std::string cause_;
};

}  // namespace kelvoran_hop
