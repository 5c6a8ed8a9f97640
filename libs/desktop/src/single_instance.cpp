/*
 * Keeps one running instance per folder, reachable through a Unix socket, and lets later starts
 * notify it. `acquire` prepares the folder, takes a file lock and then either hands over to an
 * instance that answers or binds the socket itself and starts a thread. That thread waits on the
 * listener and an eventfd, and runs the callback after a peer has sent the expected greeting. The
 * destructor stops the thread before it deals with the socket file.
 */
#include "desktop/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace desktop {
namespace {

constexpr std::string_view HELLO = "second-start\n";
constexpr std::string_view ACK = "ok\n";
constexpr int PEER_TIMEOUT_SECONDS = 5;

// Takes the error number as an argument so that callers can save `errno` before a cleanup call
// changes it.
std::string failure(std::string_view what, const std::filesystem::path& path, int err) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

// Sole owner of a descriptor, with -1 for none. Moving leaves -1 behind, so a descriptor is closed
// once.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The folder must be ours and closed to everybody else.
std::expected<void, std::string> prepare_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder.parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(failure("could not create", folder, errno));
  }
  struct stat st {};
  // `lstat` does not follow links, so a symbolic link in the folder's place fails the directory
  // test.
  if (::lstat(folder.c_str(), &st) != 0) return std::unexpected(failure("could not inspect", folder, errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(folder.string() + " is not a folder");
  if (st.st_uid != ::geteuid()) return std::unexpected(folder.string() + " belongs to another user");
  // The mask picks the group and other bits: 0755 leaves 055 and is tightened, 0700 leaves 0 and
  // is kept.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    return std::unexpected(failure("could not restrict", folder, errno));
  }
  return {};
}

std::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& s = path.native();
  // An equal size is refused too, because the copy below includes the terminating zero.
  if (s.size() >= sizeof addr.sun_path) return std::unexpected("socket path too long: " + s);
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return addr;
}

// The limit applies to each blocking socket call, not to the exchange as a whole.
void set_timeouts(int fd) {
  timeval tv{PEER_TIMEOUT_SECONDS, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // Without MSG_NOSIGNAL, a peer that has closed would raise SIGPIPE and by default end the
    // process. `send` may accept only part of the data, hence the loop.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until `expected` has arrived or the peer stops; true when it matched.
bool read_exactly(int fd, std::string_view expected) {
  std::string got;
  char buf[64];
  while (got.size() < expected.size()) {
    // Asks for no more than is still missing, so bytes after the expected text stay unread.
    ssize_t n = ::recv(fd, buf, std::min(sizeof buf, expected.size() - got.size()), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got == expected;
}

// The kernel supplies these credentials, so the answer does not rest on anything the peer sends.
bool peer_is_us(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

}  // namespace

struct SingleInstance::State {
  std::filesystem::path socket_path;
  std::filesystem::path lock_path;
  Fd listener;
  Fd wake;  // eventfd that stops the listener thread
  dev_t dev = 0;
  ino_t ino = 0;
  Callback on_second_start;
  std::thread thread;

  void serve() {
    pollfd fds[2] = {{listener.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Checked before the listener, so a stop request wins over waiting connections. The eventfd
      // is not read, as the loop ends here.
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      Fd peer(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!peer) continue;
      if (!peer_is_us(peer.get())) continue;
      set_timeouts(peer.get());
      if (!read_exactly(peer.get(), HELLO)) continue;
      write_all(peer.get(), ACK);
      peer.reset();
      // Runs on the listener thread, so further starts wait until it returns. It must not destroy
      // the SingleInstance, whose destructor joins this very thread.
      if (on_second_start) on_second_start();
    }
  }
};

// Relative values of the XDG variables are skipped; the runtime folder comes first, then the data
// folder, then HOME.
std::filesystem::path single_instance_folder(std::string_view identifier) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::filesystem::path(runtime) / identifier;
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::filesystem::path(data) / identifier;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : "/") / ".local" / "share" / identifier;
}

std::expected<std::variant<std::unique_ptr<SingleInstance>, HandedOver>, std::string>
SingleInstance::acquire(const std::filesystem::path& folder, Callback on_second_start) {
  if (auto ok = prepare_folder(folder); !ok) return std::unexpected(ok.error());
  auto state = std::make_unique<State>();
  state->socket_path = folder / "single-instance.sock";
  state->lock_path = folder / "single-instance.lock";
  state->on_second_start = std::move(on_second_start);
  auto addr = socket_address(state->socket_path);
  if (!addr) return std::unexpected(addr.error());

  // Held until this function returns, so of two simultaneous starts the second waits and then
  // finds the first one listening. Closing the descriptor releases the lock.
  Fd lock(::open(state->lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return std::unexpected(failure("could not open", state->lock_path, errno));
  while (::flock(lock.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return std::unexpected(failure("could not lock", state->lock_path, errno));
  }

  // Somebody listening: tell them. An answer that never comes means that instance is on its
  // way out; the socket is then taken over like a stale one.
  {
    Fd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!client) return std::unexpected(std::string("could not create a socket: ") + std::strerror(errno));
    set_timeouts(client.get());
    // ECONNREFUSED means a socket file with no listener, ENOENT no file at all; both let this
    // start take over. Other errors are reported.
    if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0) {
      if (write_all(client.get(), HELLO) && read_exactly(client.get(), ACK)) return HandedOver{};
    } else if (errno != ECONNREFUSED && errno != ENOENT) {
      return std::unexpected(failure("could not reach", state->socket_path, errno));
    }
  }

  // `bind` fails on an existing path even when nobody listens there, so the old file has to go
  // first.
  if (::unlink(state->socket_path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(failure("could not remove the stale", state->socket_path, errno));
  }
  state->listener = Fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!state->listener) return std::unexpected(std::string("could not create a socket: ") + std::strerror(errno));
  if (::bind(state->listener.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
    return std::unexpected(failure("could not bind", state->socket_path, errno));
  }
  if (::chmod(state->socket_path.c_str(), 0600) != 0 || ::listen(state->listener.get(), 8) != 0) {
    int err = errno;
    ::unlink(state->socket_path.c_str());
    return std::unexpected(failure("could not listen on", state->socket_path, err));
  }
  struct stat st {};
  // Device and inode identify this particular socket file, so the destructor can tell it from a
  // later one at the same path.
  if (::stat(state->socket_path.c_str(), &st) == 0) {
    state->dev = st.st_dev;
    state->ino = st.st_ino;
  }
  state->wake = Fd(::eventfd(0, EFD_CLOEXEC));
  if (!state->wake) {
    int err = errno;
    ::unlink(state->socket_path.c_str());
    return std::unexpected(std::string("could not create an event: ") + std::strerror(err));
  }
  // The state lives on the heap, so this pointer stays valid when the owning `unique_ptr` is
  // moved. The destructor joins the thread before the state is freed.
  State* raw = state.get();
  state->thread = std::thread([raw] { raw->serve(); });
  return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(state)));
}

SingleInstance::SingleInstance(std::unique_ptr<State> state) : state_(std::move(state)) {}

SingleInstance::~SingleInstance() {
  std::uint64_t one = 1;
  // Makes the eventfd readable, which ends the endless `poll` in `serve`.
  [[maybe_unused]] auto n = ::write(state_->wake.get(), &one, sizeof one);
  if (state_->thread.joinable()) state_->thread.join();
  // Closed before waiting for the lock: a start that holds it is then refused at once instead of
  // waiting for an answer no thread will give.
  state_->listener.reset();
  // Remove the socket only while it is still ours: a newer instance may have taken it over.
  Fd lock(::open(state_->lock_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  if (lock) ::flock(lock.get(), LOCK_EX);
  struct stat st {};
  if (::stat(state_->socket_path.c_str(), &st) == 0 && st.st_dev == state_->dev && st.st_ino == state_->ino) {
    ::unlink(state_->socket_path.c_str());
  }
}

const std::filesystem::path& SingleInstance::socket_path() const { return state_->socket_path; }

}  // namespace desktop
