// Direct download benchmark: one large file over loopback HTTPS from the service stand-in
// through transfer_direct_file, against `curl --http1.1 -o FILE` followed by `sync FILE` and
// against `aria2c -x1` (which syncs at its end), then one item of three files with three in
// flight against three curl processes in parallel. Every run fetches the same URL to the same
// disk and ends with its data on disk; the stand-in runs in a child process so that its work
// is not counted. Prints throughput ratios, CPU seconds per GiB and peak RSS.
//
//   direct_download_bench [size in MiB, default 2048] [folder, default the temp folder]
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_downloader/direct_transfer.hpp"
#include "app_downloader/download_environment.hpp"
#include "app_downloader/downloader_context.hpp"
#include "app_downloader/job_driver.hpp"
#include "app_downloader/testing/fake_download_host.hpp"
#include "demo_service/file_content.hpp"
#include "demo_service/server.hpp"
#include "runtime/runtime.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr double GIB = 1024.0 * 1024.0 * 1024.0;
// The download URLs in main() spell this number out as "900", so both have to change together.
constexpr std::int64_t JOB = 900;

// Cost of one run or of several combined. CPU time is user plus system time, and the peak is in
// KiB.
struct Measure {
  double seconds = 0;
  double cpu_seconds = 0;
  long peak_rss_kib = 0;
};

// Adds user and system time, whole seconds and microseconds apart: 1 s + 250000 us of user time
// and 0 s + 500000 us of system time give 1.75.
double cpu_of(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The stand-in in its own process: reports "PORT CAFILE" on the pipe, serves until stdin closes.
struct ServiceProcess {
  pid_t pid = -1;
  std::string origin;
  std::string ca_file;
};

// Returns once the child has reported its line, which it writes after adding the files, so the
// URLs can be fetched from then on.
ServiceProcess start_service(std::uint64_t big_size, std::uint64_t small_size) {
  int report[2];
  int stop[2];
  if (::pipe(report) != 0 || ::pipe(stop) != 0) std::exit(2);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    ::close(stop[1]);
    // Created after the fork, so the server's work falls to the child and stays out of this
    // process's CPU and memory figures.
    demo_service::Server server;
    server.add_file({.job_id = JOB, .file_id = 1, .name = "big.bin", .size = big_size});
    // The ids and names have to match the URLs that main() builds for the three files.
    for (std::int64_t f = 2; f <= 4; ++f) {
      server.add_file({.job_id = JOB, .file_id = f, .name = "part" + std::to_string(f) + ".bin",
                       .size = small_size});
    }
    const std::string line = std::to_string(server.port()) + " " + server.ca_file().string() + "\n";
    (void)!::write(report[1], line.data(), line.size());
    // The read blocks until every write end of the pipe is closed. The child closed its own copy
    // above, so the exit of the parent, even an early one after an error, ends this loop.
    char byte;
    while (::read(stop[0], &byte, 1) > 0) {
    }
    std::_Exit(0);
  }
  ::close(report[1]);
  ::close(stop[0]);
  // Read byte by byte up to the newline that ends the report.
  std::string line;
  char c;
  while (::read(report[0], &c, 1) == 1 && c != '\n') line += c;
  const auto space = line.find(' ');
  // The write end of `stop` stays open in this process until it exits.
  return {pid, "https://127.0.0.1:" + line.substr(0, space), line.substr(space + 1)};
}

// Runs every command at once and waits for all; CPU and peak RSS of those children alone.
Measure run_processes(const std::vector<std::vector<std::string>>& commands) {
  // The time runs from before the first fork until the last child is reaped, so parallel commands
  // are charged the wall time of the slowest.
  const auto start = Clock::now();
  std::vector<pid_t> children;
  for (const auto& command : commands) {
    // Built before the fork: the child of a threaded process may only exec.
    std::vector<char*> argv;
    // The pointers refer to the strings in commands, which outlive the fork; execvp takes char*
    // but does not change the text.
    for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Only standard output is discarded; error messages of the peers still reach the terminal.
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::execvp(argv[0], argv.data());
      // Reached only when execvp fails, for example because the tool is not installed. The parent
      // sees status 127 and stops the benchmark.
      std::_Exit(127);
    }
    children.push_back(pid);
  }
  Measure measure;
  for (const pid_t child : children) {
    int status = 0;
    // wait4 reports the usage of this one child, whereas RUSAGE_CHILDREN would also hold the
    // children waited for earlier.
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "a peer failed (status %d)\n", status);
      std::exit(1);
    }
    measure.cpu_seconds += cpu_of(usage);
    // The largest single process counts, not the sum, so the peak shown for three parallel curls
    // is that of one curl.
    measure.peak_rss_kib = std::max(measure.peak_rss_kib, usage.ru_maxrss);
  }
  measure.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return measure;
}

// Combines two runs made one after the other: times add up, the peak is the larger one. 2.0 s and
// 0.5 s with peaks of 12000 and 3000 KiB give 2.5 s and 12000 KiB.
Measure add(Measure a, const Measure& b) {
  a.seconds += b.seconds;
  a.cpu_seconds += b.cpu_seconds;
  a.peak_rss_kib = std::max(a.peak_rss_kib, b.peak_rss_kib);
  return a;
}

void check(const fs::path& path, std::int64_t file_id, std::uint64_t size) {
  if (demo_service::sha256_of_path(path) != demo_service::file_sha256(file_id, size)) {
    std::fprintf(stderr, "wrong content in %s\n", path.c_str());
    std::exit(1);
  }
}

// Peak RSS from now on: the kernel forgets the earlier peak.
void reset_peak_rss() {
  // Writing 5 sets VmHWM back to the current resident size. Memory still held therefore remains
  // part of the next peak.
  if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", refs);
    std::fclose(refs);
  }
}

// Reads the high-water mark of the whole process, or returns 0 if no such line can be read.
long peak_rss_kib() {
  long kib = 0;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    }
    std::fclose(status);
  }
  return kib;
}

void print(const char* what, const Measure& m, double gib) {
  std::printf("  %-34s %8.2f s  %8.1f MiB/s  %6.2f CPU s/GiB  peak RSS %7.1f MiB\n", what, m.seconds,
              gib * 1024.0 / m.seconds, m.cpu_seconds / gib, static_cast<double>(m.peak_rss_kib) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2048;
  const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
  const std::uint64_t big = mib << 20;
  const std::uint64_t small = big / 4;  // 512 MiB for the default size
  // Forked before the host and the context exist, so the child carries no copy of them.
  const ServiceProcess service = start_service(big, small);
  const fs::path dir = base / ("direct-download-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);

  app_downloader::testing::FakeDownloadHost host;
  app_downloader::DownloaderContext context(host);
  app_downloader::DownloadEnvironment environment = app_downloader::default_download_environment();
  environment.http.extra_ca_file = service.ca_file;
  const std::string big_url = service.origin + "/storage/files/900/1/big.bin";
  const double big_gib = static_cast<double>(big) / GIB;

  // One file.
  const fs::path curl_file = dir / "curl.bin";
  Measure curl = run_processes({{"curl", "--http1.1", "-sSf", "--cacert", service.ca_file, "-o",
                                 curl_file.string(), big_url}});
  // sync runs as a second command, and its time and CPU are added to those of curl.
  curl = add(curl, run_processes({{"sync", curl_file.string()}}));
  check(curl_file, 1, big);
  fs::remove(curl_file);

  const Measure aria = run_processes({{"aria2c", "-x1", "-q", "--allow-overwrite=true",
                                       "--ca-certificate=" + service.ca_file, "-d", dir.string(), "-o",
                                       "aria.bin", big_url}});
  check(dir / "aria.bin", 1, big);
  fs::remove(dir / "aria.bin");

  // The path "ours" is the folder below dir in which the finished file is looked for afterwards.
  const app_downloader::TauriDownloadItem item{.download_id = JOB, .job_file_id = 1, .path = "ours",
                                               .filename = "big.bin", .filesize = 0, .url = big_url};
  rusage before{};
  rusage after{};
  // Reset just before the start, so that hashing the peers' files above does not set the peak.
  reset_peak_rss();
  ::getrusage(RUSAGE_SELF, &before);
  auto start = Clock::now();
  auto result = runtime::block_on(app_downloader::transfer_direct_file(context, item, dir.string(), environment));
  Measure ours{.seconds = std::chrono::duration<double>(Clock::now() - start).count()};
  ::getrusage(RUSAGE_SELF, &after);
  // RUSAGE_SELF covers all threads since the process began, hence the difference. Child processes
  // such as curl are not part of it.
  ours.cpu_seconds = cpu_of(after) - cpu_of(before);
  ours.peak_rss_kib = peak_rss_kib();
  if (!result) {
    std::fprintf(stderr, "transfer failed: %s\n", result.error().c_str());
    return 1;
  }
  // Checked only after time, CPU and peak have been read, so the hashing does not enter the
  // figures.
  check(dir / "ours" / "big.bin", 1, big);
  fs::remove_all(dir / "ours");

  std::printf("One file of %.2f GiB over loopback HTTPS, data on disk at the end:\n", big_gib);
  print("curl --http1.1 -o FILE; sync FILE", curl, big_gib);
  print("aria2c -x1", aria, big_gib);
  print("transfer_direct_file", ours, big_gib);
  // The peer's time divided by ours, so above 1 means that transfer_direct_file is faster: 6 s
  // against 4 s gives 1.50.
  std::printf("  throughput ratio: %.2f x curl, %.2f x aria2c\n", curl.seconds / ours.seconds,
              aria.seconds / ours.seconds);

  // Three files at once.
  std::vector<std::vector<std::string>> curls;
  // One sync command takes all three files, as the download tool's counterpart to syncing a single
  // file.
  std::vector<std::string> sync_command{"sync"};
  std::vector<app_downloader::TauriDownloadItem> items;
  for (std::int64_t f = 2; f <= 4; ++f) {
    const std::string name = "part" + std::to_string(f) + ".bin";
    const std::string url = service.origin + "/storage/files/900/" + std::to_string(f) + "/" + name;
    curls.push_back({"curl", "--http1.1", "-sSf", "--cacert", service.ca_file, "-o", (dir / name).string(), url});
    sync_command.push_back((dir / name).string());
    items.push_back({.download_id = JOB, .job_file_id = f, .path = "ours", .filename = name,
                     .filesize = small, .url = url});
  }
  // The three curls share one call and run in parallel. sync needs a call of its own, since it may
  // start only when all of them have finished.
  Measure three_curls = run_processes(curls);
  three_curls = add(three_curls, run_processes({sync_command}));
  for (std::int64_t f = 2; f <= 4; ++f) {
    check(dir / ("part" + std::to_string(f) + ".bin"), f, small);
    fs::remove(dir / ("part" + std::to_string(f) + ".bin"));
  }

  // The single transfer left its own peak behind, so the mark is reset again for the job.
  reset_peak_rss();
  ::getrusage(RUSAGE_SELF, &before);
  start = Clock::now();
  result = runtime::block_on(app_downloader::download_job(context, app_downloader::TauriDownloadId::job(JOB),
                                                          items, 3 * small, dir.string(), nullptr, environment));
  Measure job{.seconds = std::chrono::duration<double>(Clock::now() - start).count()};
  ::getrusage(RUSAGE_SELF, &after);
  job.cpu_seconds = cpu_of(after) - cpu_of(before);
  job.peak_rss_kib = peak_rss_kib();
  if (!result) {
    std::fprintf(stderr, "job failed: %s\n", result.error().c_str());
    return 1;
  }
  for (const auto& part : items) check(dir / "ours" / part.filename, part.job_file_id, small);

  // Rates are based on the data of all three files, 1.5 GiB with the default size.
  const double three_gib = 3.0 * static_cast<double>(small) / GIB;
  std::printf("One item of three files of %.2f GiB each, three at once:\n", static_cast<double>(small) / GIB);
  print("3 x curl in parallel; sync", three_curls, three_gib);
  print("download_job", job, three_gib);
  std::printf("  throughput ratio: %.2f x three curls\n", three_curls.seconds / job.seconds);

  fs::remove_all(dir);
  ::kill(service.pid, SIGTERM);
  ::waitpid(service.pid, nullptr, 0);
  return 0;
}
