// Start-up time to first paint and idle memory of a desktop program against a baseline, both
// started the same way, alternately, in one run. First paint: from exec until the window's page
// background (#F8FAFC) is on the display at a point inside the window. Idle memory: summed PSS and
// RSS of the program and its web processes 3 s after first paint.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned long PAGE_BACKGROUND = 0xF8FAFC;
// Root window coordinates, so the program's window has to cover this point of the display. They
// are not relative to the window.
constexpr int PROBE_X = 450;
constexpr int PROBE_Y = 540;
constexpr int RUNS = 3;
// The failure message prints count() as seconds, so a change of unit here would change that text
// too.
constexpr auto GIVE_UP = std::chrono::seconds(30);

// measure() builds a Sample from the paint time alone, so first_paint_ms has to stay the first
// member. The memory fields start at zero because add_memory() adds to them.
struct Sample {
  double first_paint_ms = 0;
  long pss_kb = 0;
  long rss_kb = 0;
};

// Reads one pixel of the root window, which is whatever the display shows at that point. A failed
// read returns 0, which differs from PAGE_BACKGROUND and so counts as not painted yet.
unsigned long probe(Display* display) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), PROBE_X, PROBE_Y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  // Keeps the 24 colour bits: 0xFFF8FAFC becomes 0xF8FAFC, which compares equal to
  // PAGE_BACKGROUND.
  unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

// Takes one pass over /proc for the parent of each process, then collects the descendants of root
// level by level. The result holds root itself even if that process has gone.
std::vector<pid_t> process_tree(pid_t root) {
  std::map<pid_t, pid_t> parents;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    // Names that are not numbers, such as "self", give 0 and are skipped.
    pid_t pid = std::atoi(entry.path().filename().c_str());
    if (pid <= 0) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // A process can end between the listing and this read; it is then left out.
    if (!std::getline(stat, line)) continue;
    // The command name stands in parentheses and may itself contain spaces or ')', so the fields
    // are counted from the last one. "12 (a) b) S 7" leaves "S 7", hence parent 7.
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    parents[pid] = parent;
  }
  std::vector<pid_t> tree{root};
  // The vector grows while it is walked, so the loop uses an index; push_back may invalidate
  // iterators. With 11 a child of 10 and 12 a child of 11, root 10 gives 10, 11, 12.
  for (std::size_t i = 0; i < tree.size(); ++i)
    for (const auto& [pid, parent] : parents)
      if (parent == tree[i]) tree.push_back(pid);
  return tree;
}

// PSS divides shared pages among their users, so the sum over processes counts them once, while
// the RSS sum counts them again for each process. A file that cannot be opened adds nothing.
void add_memory(pid_t pid, Sample& sample) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    std::istringstream fields(line);
    std::string key;
    long value = 0;
    if (!(fields >> key >> value)) continue;  // the header line names the address range
    if (key == "Pss:") sample.pss_kb += value;
    if (key == "Rss:") sample.rss_kb += value;
  }
}

// Signals the whole process group that measure() set up, so helpers in that group are reached as
// well as the program. SIGTERM gets about 5 s (100 polls of 50 ms) before SIGKILL follows.
void stop(pid_t pid) {
  ::kill(-pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, nullptr, WNOHANG);
  // The web processes outlive their parent for a moment; wait until the group is gone.
  for (int i = 0; i < 100 && ::kill(-pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Runs the program once with an empty profile. The result is empty if the program ends or GIVE_UP
// passes before the page colour shows.
std::optional<Sample> measure(Display* display, const std::string& program, const std::filesystem::path& home) {
  std::filesystem::remove_all(home);
  for (const char* dir : {"data", "config", "cache", "runtime"}) std::filesystem::create_directories(home / dir);
  std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
  while (probe(display) == PAGE_BACKGROUND) std::this_thread::sleep_for(std::chrono::milliseconds(20));

  // The clock starts only once the probe point has lost the page colour; otherwise a window left
  // from the run before would count as an instant first paint.
  auto start = Clock::now();
  // Parent and child both call setpgid, so the group exists whichever of them runs first.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  ::setpgid(pid, pid);
  std::optional<Sample> sample;
  while (Clock::now() - start < GIVE_UP) {
    if (probe(display) == PAGE_BACKGROUND) {
      sample = Sample{std::chrono::duration<double, std::milli>(Clock::now() - start).count()};
      break;
    }
    if (::waitpid(pid, nullptr, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The process list is taken after the pause, so web processes that start late are counted too.
  if (sample) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    for (pid_t member : process_tree(pid)) add_memory(member, *sample);
  }
  stop(pid);
  return sample;
}

// Sorts its own copy and needs at least one value. {410, 395, 430} gives 410.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The baseline is built beside this program.
std::string bare_webview_beside_this_program() {
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (self.parent_path() / "bare_webview").string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <program> [<baseline>]\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::printf("desktop_startup: skipped, no display\n");
    return 0;
  }
  // Index 0 is the program and index 1 the baseline, in every array below.
  std::string programs[2] = {argv[1], argc > 2 ? argv[2] : bare_webview_beside_this_program()};
  auto home = std::filesystem::temp_directory_path() / ("desktop-startup-" + std::to_string(::getpid()));
  std::vector<Sample> samples[2];
  for (int run = 0; run < RUNS; ++run) {
    for (int which : {1, 0}) {
      auto sample = measure(display, programs[which], home);
      if (!sample) {
        std::fprintf(stderr, "%s showed no page within %lld s\n", programs[which].c_str(),
                     static_cast<long long>(GIVE_UP.count()));
        return 1;
      }
      samples[which].push_back(*sample);
    }
  }
  std::filesystem::remove_all(home);
  XCloseDisplay(display);

  double paint[2], pss[2], rss[2];
  for (int which : {0, 1}) {
    std::vector<double> p, s, r;
    for (const auto& sample : samples[which]) {
      p.push_back(sample.first_paint_ms);
      s.push_back(static_cast<double>(sample.pss_kb));
      r.push_back(static_cast<double>(sample.rss_kb));
    }
    paint[which] = median(p);
    pss[which] = median(s);
    rss[which] = median(r);
    std::printf("%-8s first paint %7.0f ms   idle PSS %7.1f MB   RSS %7.1f MB   (median of %d)\n",
                which == 0 ? "program" : "baseline", paint[which], pss[which] / 1024, rss[which] / 1024, RUNS);
  }
  // A ratio below 1 means that the program is faster or smaller than the baseline.
  std::printf("ratio program/baseline: first paint %.2f, idle PSS %.2f, idle RSS %.2f\n", paint[0] / paint[1],
              pss[0] / pss[1], rss[0] / rss[1]);
  return 0;
}
