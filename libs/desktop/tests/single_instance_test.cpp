/*
 * Checks that starts sharing a folder elect one first instance and that later ones are handed over
 * to it. acquire gives an error, a HandedOver or an owned instance whose lifetime is that of the
 * socket file. Tests that need separate processes fork children which wait on a pipe; the parent
 * writes one byte for each child to let go, and reads the outcome from its exit code.
 */
#include "desktop/single_instance.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;
using desktop::HandedOver;
using desktop::SingleInstance;

namespace {

using Instance = std::unique_ptr<SingleInstance>;

// Exit codes of a child start.
constexpr int HANDED_OVER = 0;
// Different from HANDED_OVER and from each other, so the parent can tell the three outcomes apart.
constexpr int BECAME_FIRST = 3;
constexpr int FAILED = 4;

// Counts callbacks across threads. wait_for blocks its caller, so bump has to come from another
// thread.
class Counter {
 public:
  void bump() {
    std::lock_guard lock(m_);
    ++n_;
    cv_.notify_all();
  }
  // Satisfied by n or more, and at once for 0. There is no time limit, so a callback that never
  // comes hangs the test.
  void wait_for(int n) {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return n_ >= n; });
  }
  int value() {
    std::lock_guard lock(m_);
    return n_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int n_ = 0;
};

// lstat does not follow a symbolic link, so the mode is that of the path itself; the mask keeps
// only the permission bits.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// A start in a child process: waits for a byte on `go`, then acquires. When it becomes the
// first instance it stays until `stay_for` second starts have reached it.
pid_t start_child(const fs::path& folder, int go, int stay_for) {
  // The child leaves only through _exit, so it never returns into the test framework or runs the
  // parent's cleanup.
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  char byte;
  if (::read(go, &byte, 1) != 1) ::_exit(FAILED);
  Counter seen;
  auto result = SingleInstance::acquire(folder, [&] { seen.bump(); });
  if (!result) ::_exit(FAILED);
  if (std::holds_alternative<HandedOver>(*result)) ::_exit(HANDED_OVER);
  // Leaving earlier would remove the listener, and a late start could then become first as well.
  seen.wait_for(stay_for);
  ::_exit(BECAME_FIRST);
}

int exit_code(pid_t pid) {
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  // -1 stands for a child that did not exit by itself, for example one ended by a signal, and
  // matches none of the codes.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SingleInstanceTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/single-instance-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    // Neither "runtime" nor the folder below it exists yet, so acquire has to create both unless a
    // test does.
    folder_ = root_ / "runtime" / "org.example.app";
    ASSERT_EQ(::pipe(go_), 0);
  }
  void TearDown() override {
    ::close(go_[0]);
    ::close(go_[1]);
    fs::remove_all(root_);
  }
  // Each child reads exactly one byte from the shared pipe, so n bytes release n children.
  void release_children(int n) {
    std::string bytes(static_cast<std::size_t>(n), 'g');
    ASSERT_EQ(::write(go_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  fs::path root_;
  fs::path folder_;
  int go_[2] = {-1, -1};
};

TEST_F(SingleInstanceTest, SecondStartInAnotherProcessIsHandedToTheFirst) {
  pid_t second = start_child(folder_, go_[0], 0);  // forked before this process has threads

  Counter seen;
  auto first = SingleInstance::acquire(folder_, [&] { seen.bump(); });
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(std::holds_alternative<Instance>(*first));
  EXPECT_EQ(mode_of(folder_), 0700u);
  EXPECT_EQ(mode_of(folder_ / "single-instance.sock"), 0600u);

  release_children(1);
  EXPECT_EQ(exit_code(second), HANDED_OVER);
  // The child may exit before the callback has run here, so the count is read only after waiting.
  seen.wait_for(1);
  EXPECT_EQ(seen.value(), 1);
}

TEST_F(SingleInstanceTest, SimultaneousStartsElectExactlyOneFirstInstance) {
  constexpr int STARTS = 6;
  std::vector<pid_t> children;
  // With six starts the winner stays until five others have reached it. The parent takes no part
  // in the election.
  for (int i = 0; i < STARTS; ++i) children.push_back(start_child(folder_, go_[0], STARTS - 1));
  release_children(STARTS);
  int first = 0, handed_over = 0;
  for (pid_t pid : children) {
    int code = exit_code(pid);
    first += code == BECAME_FIRST;
    handed_over += code == HANDED_OVER;
  }
  EXPECT_EQ(first, 1);
  EXPECT_EQ(handed_over, STARTS - 1);
}

TEST_F(SingleInstanceTest, StaleSocketWithoutListenerIsTakenOver) {
  fs::create_directories(folder_);
  ::chmod(folder_.c_str(), 0700);
  {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path has 72 characters, which fits the 108 bytes Linux gives sun_path, including the
    // final zero.
    std::strcpy(addr.sun_path, (folder_ / "single-instance.sock").c_str());
    // Bound but never put into listening state, so a connection attempt is refused although the
    // file exists.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);  // the file stays, nobody listens: a crashed instance
  }
  Counter seen;
  auto first = SingleInstance::acquire(folder_, [&] { seen.bump(); });
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(std::holds_alternative<Instance>(*first));

  // Being handed over shows that the first start really listens now and did not merely replace the
  // file.
  auto second = SingleInstance::acquire(folder_, {});
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_TRUE(std::holds_alternative<HandedOver>(*second));
  seen.wait_for(1);
}

TEST_F(SingleInstanceTest, EndedInstanceRemovesItsSocketAndTheNextStartIsFirst) {
  {
    // The instance is destroyed at the end of this block, which is what has to remove the socket.
    auto first = SingleInstance::acquire(folder_, {});
    ASSERT_TRUE(first.has_value() && std::holds_alternative<Instance>(*first));
  }
  EXPECT_FALSE(fs::exists(folder_ / "single-instance.sock"));
  auto next = SingleInstance::acquire(folder_, {});
  ASSERT_TRUE(next.has_value()) << next.error();
  EXPECT_TRUE(std::holds_alternative<Instance>(*next));
}

TEST_F(SingleInstanceTest, FolderIsMadeUserOnlyAndMustBeAFolder) {
  fs::create_directories(folder_);
  ::chmod(folder_.c_str(), 0755);
  auto first = SingleInstance::acquire(folder_, {});
  ASSERT_TRUE(first.has_value()) << first.error();
  // The folder existed with 0755, so acquire must tighten the mode and not only set it on
  // creation.
  EXPECT_EQ(mode_of(folder_), 0700u);

  fs::path file = root_ / "a-file";
  std::ofstream(file) << "x";
  EXPECT_FALSE(SingleInstance::acquire(file, {}).has_value());
  fs::path link = root_ / "a-link";
  // The link leads to a folder that was accepted above, so only the link itself can be the reason
  // to refuse.
  fs::create_directory_symlink(folder_, link);
  EXPECT_FALSE(SingleInstance::acquire(link, {}).has_value()) << "a symbolic link is not trusted";
}

TEST_F(SingleInstanceTest, AnotherUserCannotReachTheInstance) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to another user";
  // Everything up to the instance folder is open, so only the folder's own checks stop the user.
  fs::create_directories(folder_.parent_path());
  // mkdtemp creates the folder with mode 0700, which would already stop the other user at this
  // level.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(folder_.parent_path(), fs::status(root_).permissions());
  pid_t other = ::fork();
  if (other == 0) {
    char byte;
    // The group has to change first: once the user is no longer root, setgid would be refused.
    if (::read(go_[0], &byte, 1) != 1 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(FAILED);
    auto result = SingleInstance::acquire(folder_, {});
    ::_exit(result.has_value() ? (std::holds_alternative<HandedOver>(*result) ? HANDED_OVER : BECAME_FIRST)
                               : FAILED);
  }
  Counter seen;
  auto first = SingleInstance::acquire(folder_, [&] { seen.bump(); });
  ASSERT_TRUE(first.has_value() && std::holds_alternative<Instance>(*first));
  release_children(1);
  EXPECT_EQ(exit_code(other), FAILED);
  // The refused start must not have triggered the callback either.
  EXPECT_EQ(seen.value(), 0);
}

// Each unset variable uncovers the next choice: the runtime folder, then the data folder, then
// .local/share below HOME.
TEST(SingleInstanceFolder, FollowsRuntimeThenDataFolder) {
  ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  ::setenv("XDG_DATA_HOME", "/home/u/data", 1);
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(desktop::single_instance_folder("org.example.app"), "/run/user/1000/org.example.app");
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(desktop::single_instance_folder("org.example.app"), "/home/u/data/org.example.app");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(desktop::single_instance_folder("org.example.app"), "/home/u/.local/share/org.example.app");
}

}  // namespace
