#pragma once

// One running instance per user: the first start listens on a Unix-domain socket in a user-only
// folder; a later start connects, tells the first one, and should then end with status 0.
//
//   <folder>/single-instance.lock   flock held while an instance checks for and takes the socket
//   <folder>/single-instance.sock   the first instance's listener (0600; the folder is 0700)
//
// A socket file with nobody listening (left by a crashed instance) is taken over.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace desktop {

// Another instance was running and has been told of this start.
struct HandedOver {};

class SingleInstance {
 public:
  // Runs on the listener thread; callers that touch the UI marshal it to the main thread.
  using Callback = std::function<void()>;

  // Becomes the first instance (listening until destroyed) or hands this start over. The folder
  // is created user-only when missing; one owned by another user, or open to others and not
  // ours to fix, is an error.
  static std::expected<std::variant<std::unique_ptr<SingleInstance>, HandedOver>, std::string>
  acquire(const std::filesystem::path& folder, Callback on_second_start);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  const std::filesystem::path& socket_path() const;

  struct State;

 private:
  explicit SingleInstance(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// $XDG_RUNTIME_DIR/<identifier>, else the local data folder $XDG_DATA_HOME/<identifier>
// (default ~/.local/share/<identifier>).
std::filesystem::path single_instance_folder(std::string_view identifier);

}  // namespace desktop
