/*
 * Turns an error kind into fixed text for the user and, for some kinds, into a shorter reason for
 * trying again; both are views of string literals, so they stay valid after the error object is
 * gone.
 */
#include "kelvoran_hop/hop_error.hpp"

namespace kelvoran_hop {

std::string_view HopError::message() const noexcept {
  switch (kind_) {
    case AccessExpired: return "Download access expired or unavailable.";
    case PrepareFailed: return "The download could not be prepared. Try again.";
    case ConnectionInterrupted: return "The connection was interrupted. Check your network and try again.";
    case StorageUnavailable: return "The file could not be retrieved from storage. Try again.";
    case VerificationFailed: return "The downloaded file could not be verified.";
    case LocalIo: return "Check the selected folder and available space.";
    case FileConflict: return "A different file already exists in the selected folder.";
  }
  // Reached only by a kind without a case above; the caller then gets empty text.
  return {};
}

std::optional<std::string_view> HopError::retry_reason() const noexcept {
  switch (kind_) {
    case PrepareFailed: return "Download preparation interrupted";
    case ConnectionInterrupted: return "Connection interrupted";
    case StorageUnavailable: return "Storage unavailable";
    // AccessExpired, VerificationFailed, LocalIo and FileConflict end up here, without a reason.
    default: return std::nullopt;
  }
}

}  // namespace kelvoran_hop
