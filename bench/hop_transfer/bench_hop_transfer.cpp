// HOP transfers of a 1 GiB file from the service stand-in on loopback, one and three at once,
// against the sequential limit of their stages measured bare in the same run: fetching the
// chunk objects with libcurl into memory, decrypt + tag with OpenSSL, and buffered writes of
// 8 MiB pieces. Also the resume verification of the kept chunks against bare read + HMAC.
// The stand-in runs in a child process, so that the figures of this process are the client's.
#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <demo_service/server.hpp>
#include <nlohmann/json.hpp>

#include "kelvoran_hop/chunk_crypto.hpp"
#include "kelvoran_hop/hop_transfer.hpp"
#include "runtime/runtime.hpp"

namespace fs = std::filesystem;
using namespace kelvoran_hop;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr std::uint64_t FILE_SIZE = std::uint64_t{1} << 30;
// The division has to be exact, because the bare stages treat every chunk as full. With chunks of
// 8 MiB this gives 128.
constexpr std::uint64_t CHUNKS = FILE_SIZE / HOP_CHUNK_SIZE;
// Must not exceed CHUNKS: the decrypt rate is computed from this number, not from how many objects
// were kept.
constexpr std::uint64_t DECRYPT_SAMPLE = 16;  // chunk objects kept in memory for the bare decrypt
constexpr std::int64_t JOB = 1;
constexpr std::int64_t FILE_ID = 100;

double seconds_since(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// User plus system time of all threads since the process began; callers take the difference of two
// readings.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Finds the line that starts with field, which has to include the colon. stoull skips the blanks
// and stops before the unit, so "VmRSS:   5120 kB" gives 5120. A field that is not there gives 0.
std::uint64_t status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::strlen(field)));
  return 0;
}

// Sets VmHWM back to the current resident size, so a later reading shows the peak since this call.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Stand {
  pid_t pid = -1;
  int hold = -1;  // closing it lets the child end
  std::string origin, ca, version, key;
};

// Forks the server and waits for one line of JSON from it. The child writes that line after adding
// the file, so the file can be requested as soon as this returns.
Stand start_stand_in() {
  int line_pipe[2];
  int hold_pipe[2];
  if (pipe(line_pipe) != 0 || pipe(hold_pipe) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    close(line_pipe[0]);
    // Without this the child would hold a write end of its own pipe, and the read below would
    // never reach end of file.
    close(hold_pipe[1]);
    demo_service::Server::Options options;
    // Room for the whole file plus 256 MiB, so the objects encrypted in the warm-up stay cached
    // for the measured runs.
    options.object_cache_bytes = FILE_SIZE + (std::size_t{256} << 20);
    options.threads = 6;
    demo_service::Server server(options);
    // The same token that main() passes to HopSession::create.
    server.accept_token("bench");
    server.add_file({.job_id = JOB, .file_id = FILE_ID, .name = "big.bin", .size = FILE_SIZE, .hop = true});
    auto entry = server.file(JOB, FILE_ID);
    // dump() without indentation gives a single line and escapes newlines inside strings, so the
    // first newline always marks the end of the report.
    std::string line = nlohmann::json{{"origin", server.origin()},
                                      {"ca", server.ca_file().string()},
                                      {"version", entry.hop_version},
                                      {"key", entry.hop_key}}
                           .dump() +
                       "\n";
    if (write(line_pipe[1], line.data(), line.size()) < 0) _exit(1);
    char byte;
    while (read(hold_pipe[0], &byte, 1) > 0) {
    }
    _exit(0);
  }
  close(line_pipe[1]);
  close(hold_pipe[0]);
  std::string line;
  char c;
  while (read(line_pipe[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(line_pipe[0]);
  auto j = nlohmann::json::parse(line);
  // Filled by position, so the order has to follow the members of Stand.
  return {pid, hold_pipe[1], j["origin"], j["ca"], j["version"], j["key"]};
}

struct Run {
  double seconds = 0;
  double verify_seconds = 0;  // from Started to the first BytesDone
};

// Runs one complete transfer and ends the process if it fails. Its state is local to the call, so
// several threads may use it at once, each with its own folder.
Run transfer(const HopSession& session, const Stand& stand, const fs::path& folder, const std::string& name) {
  fs::create_directories(folder);
  // Guards the two times and the flag, in case events arrive on different threads.
  std::mutex mutex;
  SteadyClock::time_point started, first_done;
  bool seen_first = false;
  HopSink sink = [&](const HopEvent& event) {
    std::lock_guard lock(mutex);
    if (std::holds_alternative<HopEvent::Started>(event.value)) started = SteadyClock::now();
    // Later BytesDone events report progress of the download; only the first marks the end of
    // setup and of checking kept chunks.
    if (std::holds_alternative<HopEvent::BytesDone>(event.value) && !seen_first) {
      seen_first = true;
      first_done = SteadyClock::now();
    }
  };
  ChunkRequest request{.job_id = JOB, .file_id = FILE_ID, .version = stand.version};
  auto start = SteadyClock::now();
  // Each call has its own permits, so parallel transfers do not wait for one another here.
  runtime::Semaphore permits{HOP_TRANSFERS_AT_ONCE};
  auto result = runtime::block_on(
      hop_transfer_file(permits, session, std::move(request), FILE_SIZE, folder.string(), "", name, sink));
  Run run{seconds_since(start), std::chrono::duration<double>(first_done - started).count()};
  if (!result) {
    std::fprintf(stderr, "transfer failed: %s\n", std::string(result.error().message()).c_str());
    std::exit(1);
  }
  return run;
}

// ---- bare stages ---------------------------------------------------------------------------

void be64(std::uint8_t* out, std::uint64_t v) {
  // Fills the eight bytes from the back, lowest byte last: 0x0102 ends in 01 02 after six zero
  // bytes.
  for (int i = 7; i >= 0; --i, v >>= 8) out[i] = static_cast<std::uint8_t>(v);
}

// The algorithm is fetched once and reused, so the measured loops pay only for a context per call.
struct BareMac {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  // HMAC-SHA256 with a 32-byte key over the domain prefix, the label, the index as eight
  // big-endian bytes, and the data if there is any. Without data it yields the key of a chunk;
  // with data it does the work of a resume tag.
  Digest run(const std::uint8_t* key, std::string_view label, std::uint64_t index, const std::uint8_t* data,
             std::size_t n) {
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    // A writable array, because the parameter function takes a char*. The length 0 below lets
    // OpenSSL measure the string itself.
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0), OSSL_PARAM_construct_end()};
    std::uint8_t position[8];
    be64(position, index);
    EVP_MAC_init(ctx, key, 32, params);
    EVP_MAC_update(ctx, reinterpret_cast<const std::uint8_t*>(HOP_DOMAIN_PREFIX.data()), HOP_DOMAIN_PREFIX.size());
    EVP_MAC_update(ctx, reinterpret_cast<const std::uint8_t*>(label.data()), label.size());
    EVP_MAC_update(ctx, position, 8);
    if (n) EVP_MAC_update(ctx, data, n);
    Digest out{};
    std::size_t len = 0;
    EVP_MAC_final(ctx, out.data(), &len, out.size());
    EVP_MAC_CTX_free(ctx);
    return out;
  }
};

// libcurl calls this several times per object, so it appends. Returning anything but the full byte
// count would make libcurl abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  auto* buffer = static_cast<std::vector<std::uint8_t>*>(out);
  buffer->insert(buffer->end(), data, data + size * count);
  return size * count;
}

// Fetches every chunk object over one kept-alive HTTPS connection; keeps the first few.
double bare_fetch(const Stand& stand, std::vector<std::vector<std::uint8_t>>& kept) {
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_CAINFO, stand.ca.c_str());
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 512L * 1024);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "identity");
  std::vector<std::uint8_t> buffer;
  // Reserved before the clock starts; clear() keeps the capacity, so no object of the expected
  // size makes the buffer grow within the measured loop.
  buffer.reserve(HOP_CHUNK_SIZE + CHUNK_OVERHEAD);
  auto start = SteadyClock::now();
  for (std::uint64_t i = 0; i < CHUNKS; ++i) {
    buffer.clear();
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &buffer);
    std::string url = stand.origin + demo_service::Server::chunk_object_path(JOB, FILE_ID, i);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // An HTTP error status still counts as CURLE_OK here, so the size check is what catches an
    // error page or a short object.
    if (curl_easy_perform(easy) != CURLE_OK || buffer.size() != HOP_CHUNK_SIZE + CHUNK_OVERHEAD) {
      std::fprintf(stderr, "bare fetch failed at %llu\n", static_cast<unsigned long long>(i));
      std::exit(1);
    }
    // Stores a copy, as the buffer is reused for the next object. Position in kept equals the
    // chunk index, which bare_decrypt() relies on.
    if (i < DECRYPT_SAMPLE) kept.push_back(buffer);
  }
  double t = seconds_since(start);
  curl_easy_cleanup(easy);
  return t;
}

// Each object is the ciphertext, then the 16-byte tag, then the nonce. Decryption happens in
// place, so a set of objects can be used only once. The time also covers the HMAC over the
// plaintext.
double bare_decrypt(const std::array<std::uint8_t, 32>& file_key, std::vector<std::vector<std::uint8_t>>& objects) {
  BareMac mac;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  auto start = SteadyClock::now();
  for (std::uint64_t i = 0; i < objects.size(); ++i) {
    auto& object = objects[i];
    const std::size_t n = object.size() - CHUNK_OVERHEAD;
    // Every chunk has its own key, derived from the file key and the chunk index.
    auto key = mac.run(file_key.data(), HOP_CHUNK_LABEL, i, nullptr, 0);
    // The authenticated data is the file size followed by the index, both big-endian. For chunk 3
    // the two halves hold 0x40000000 and 3; a wrong value in either makes the tag check fail.
    std::uint8_t aad[16];
    be64(aad, FILE_SIZE);
    be64(aad + 8, i);
    int len = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), object.data() + n + GCM_TAG_SIZE);
    // A null output buffer tells OpenSSL that these bytes are authenticated only, not decrypted.
    EVP_DecryptUpdate(ctx, nullptr, &len, aad, 16);
    EVP_DecryptUpdate(ctx, object.data(), &len, object.data(), static_cast<int>(n));
    // The expected tag has to be set before the final call, which compares it. For GCM that call
    // writes no further bytes and returns 1 only if the tag matches.
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, object.data() + n);
    if (EVP_DecryptFinal_ex(ctx, object.data() + len, &len) != 1) {
      std::fprintf(stderr, "bare decrypt failed\n");
      std::exit(1);
    }
    (void)mac.run(file_key.data(), HOP_RESUME_LABEL, i, object.data(), n);
  }
  double t = seconds_since(start);
  EVP_CIPHER_CTX_free(ctx);
  return t;
}

// Writes as many bytes as the file has, in pieces of one chunk. The time includes the fsync, so it
// covers getting the data to disk and not only into the page cache.
double bare_write(const fs::path& path) {
  std::vector<std::uint8_t> piece(HOP_CHUNK_SIZE, 0x5a);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  auto start = SteadyClock::now();
  for (std::uint64_t i = 0; i < CHUNKS; ++i) {
    std::size_t done = 0;
    while (done < piece.size()) done += static_cast<std::size_t>(::write(fd, piece.data() + done, piece.size() - done));
  }
  ::fsync(fd);
  double t = seconds_since(start);
  ::close(fd);
  fs::remove(path);
  return t;
}

// Hashes the first chunks of the file, each of which has to be complete because the whole buffer
// goes into the HMAC. The result is dropped; only the time matters.
double bare_verify(const std::array<std::uint8_t, 32>& file_key, const fs::path& file, std::uint64_t chunks) {
  BareMac mac;
  std::vector<std::uint8_t> buffer(HOP_CHUNK_SIZE);
  int fd = ::open(file.c_str(), O_RDONLY);
  auto start = SteadyClock::now();
  for (std::uint64_t i = 0; i < chunks; ++i) {
    std::size_t got = 0;
    while (got < buffer.size()) {
      // The offset is explicit, so a short read goes on where it stopped: chunk 2 with 1 MiB
      // already read continues at 17 MiB for chunks of 8 MiB.
      auto n = ::pread(fd, buffer.data() + got, buffer.size() - got, static_cast<off_t>(i * HOP_CHUNK_SIZE + got));
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    (void)mac.run(file_key.data(), HOP_RESUME_LABEL, i, buffer.data(), buffer.size());
  }
  double t = seconds_since(start);
  ::close(fd);
  return t;
}

}  // namespace

int main() {
  // Comes first, so the fork happens before this process starts threads or opens a session.
  Stand stand = start_stand_in();
  const fs::path work = fs::temp_directory_path() / ("hop-bench-" + std::to_string(getpid()));
  fs::create_directories(work);
  const double gib = static_cast<double>(FILE_SIZE) / (1 << 30);

  HopSessionOptions options;
  options.extra_ca_file = stand.ca;
  auto session = HopSession::create(stand.origin, "bench", options);
  if (!session) return 1;

  // Warm-up: the stand-in encrypts every object once and serves them from its cache after.
  transfer(*session, stand, work / "warm", "file.bin");
  fs::remove_all(work / "warm");

  // One transfer.
  const double cpu_before = cpu_seconds();
  Run one = transfer(*session, stand, work / "one", "file.bin");
  const double cpu_one = cpu_seconds() - cpu_before;
  const double one_rate = static_cast<double>(FILE_SIZE) / one.seconds;

  // Three at once, with the peak memory they need.
  reset_peak_rss();
  // Taken before the three transfers start; the report subtracts it from their peak.
  const std::uint64_t idle_kib = status_kib("VmRSS:");
  auto start = SteadyClock::now();
  // launch::async gives each transfer its own thread at once. A deferred call would run only
  // inside get(), one after the other.
  std::vector<std::future<Run>> three;
  for (int n = 0; n < 3; ++n)
    three.push_back(std::async(std::launch::async, [&, n] {
      // Separate folders, since the names of the partial and tag files depend on the version alone
      // and would be the same for all three.
      return transfer(*session, stand, work / ("three-" + std::to_string(n)), "file.bin");
    }));
  for (auto& t : three) t.get();
  const double three_seconds = seconds_since(start);
  // Read before the bare stages, whose kept objects would otherwise raise the peak.
  const std::uint64_t peak_kib = status_kib("VmHWM:");
  for (int n = 0; n < 3; ++n) fs::remove_all(work / ("three-" + std::to_string(n)));
  const double three_rate = 3.0 * static_cast<double>(FILE_SIZE) / three_seconds;

  // The bare stages on the same bytes.
  std::vector<std::vector<std::uint8_t>> objects;
  const double fetch_seconds = bare_fetch(stand, objects);
  auto key = decode_hop_key(stand.key);
  std::array<std::uint8_t, 32> file_key{};
  std::copy(key->bytes().begin(), key->bytes().end(), file_key.begin());
  const double decrypt_seconds = bare_decrypt(file_key, objects);
  objects.clear();
  const double write_seconds = bare_write(work / "bare-write.bin");
  // Stages run one after another add up their time per byte. At 1000, 2000 and 2000 MiB/s one MiB
  // takes 0.001 + 0.0005 + 0.0005 s, so the limit is 500 MiB/s. Decryption is divided by the bytes
  // of its sample, not of the file.
  const double per_byte = fetch_seconds / static_cast<double>(FILE_SIZE) +
                          decrypt_seconds / static_cast<double>(DECRYPT_SAMPLE * HOP_CHUNK_SIZE) +
                          write_seconds / static_cast<double>(FILE_SIZE);
  const double limit = 1.0 / per_byte;

  // Resume: every chunk but the last kept, with its tag. Measured twice, alternating with the
  // bare pass, best of each, since other work on the machine comes and goes.
  const fs::path resume_dir = work / "resume";
  fs::create_directories(resume_dir);
  const fs::path partial = resume_dir / (".hop-" + stand.version + ".partial");
  const fs::path tags_path = resume_dir / (".hop-" + stand.version + ".tags");
  // The result of the single transfer serves as the partial file, which is why its folder was not
  // removed earlier.
  fs::rename(work / "one" / "file.bin", partial);
  std::vector<std::uint8_t> tag_bytes;
  {
    std::vector<std::uint8_t> buffer(HOP_CHUNK_SIZE);
    std::ifstream in(partial, std::ios::binary);
    // Stops one short, giving 127 tags for 128 chunks. The last chunk's bytes are in the file, but
    // without a tag it does not count as kept.
    for (std::uint64_t i = 0; i + 1 < CHUNKS; ++i) {
      in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
      auto tag = *resume_tag(*key, i, buffer);
      tag_bytes.insert(tag_bytes.end(), tag.begin(), tag.end());
    }
  }
  // Larger than any real pass, so the first round always replaces it.
  double bare_verify_seconds = 1e9;
  double verify_seconds = 1e9;
  for (int round = 0; round < 2; ++round) {
    // The stream is a temporary, so the tags are flushed and closed at the end of this statement,
    // before the transfer looks for them.
    std::ofstream(tags_path, std::ios::binary).write(reinterpret_cast<const char*>(tag_bytes.data()),
                                                     static_cast<std::streamsize>(tag_bytes.size()));
    bare_verify_seconds = std::min(bare_verify_seconds, bare_verify(file_key, partial, CHUNKS - 1));
    Run resumed = transfer(*session, stand, resume_dir, "file.bin");
    // Only the span up to the first BytesDone counts, which leaves out fetching the last chunk.
    verify_seconds = std::min(verify_seconds, resumed.verify_seconds);
    // The transfer turned the partial file into file.bin; renaming it back restores the starting
    // point for the next round.
    fs::rename(resume_dir / "file.bin", partial);
  }

  std::printf("HOP transfer of %.0f GiB from the stand-in on loopback\n", gib);
  std::printf("  one transfer            %8.1f MiB/s  (%.2f s)\n", one_rate / (1 << 20), one.seconds);
  std::printf("  bare stages             fetch %.1f MiB/s, decrypt+tag %.1f MiB/s, write %.1f MiB/s\n",
              FILE_SIZE / fetch_seconds / (1 << 20),
              DECRYPT_SAMPLE * HOP_CHUNK_SIZE / decrypt_seconds / (1 << 20), FILE_SIZE / write_seconds / (1 << 20));
  std::printf("  sequential limit        %8.1f MiB/s\n", limit / (1 << 20));
  std::printf("  one / limit             %8.3f   (goal 0.85 or better)\n", one_rate / limit);
  std::printf("  three at once           %8.1f MiB/s  (%.2f s)\n", three_rate / (1 << 20), three_seconds);
  std::printf("  three / one             %8.3f   (goal 2.0 or better)\n", three_rate / one_rate);
  // The minimum keeps the unsigned subtraction from wrapping if the peak reads lower than the idle
  // value.
  std::printf("  peak RSS above idle     %8.1f MiB (three transfers; goal under 64)\n",
              static_cast<double>(peak_kib - std::min(peak_kib, idle_kib)) / 1024);
  std::printf("  CPU per GiB             %8.2f s (one transfer)\n", cpu_one / gib);
  std::printf("  resume verify           %8.1f MiB/s, bare read+HMAC %.1f MiB/s\n",
              (CHUNKS - 1) * HOP_CHUNK_SIZE / verify_seconds / (1 << 20),
              (CHUNKS - 1) * HOP_CHUNK_SIZE / bare_verify_seconds / (1 << 20));
  std::printf("  setup + first grant     %8.1f ms (fresh transfer, Started to BytesDone 0)\n", one.verify_seconds * 1000);
  // Bare time over transfer time, so 1.0 s against 1.25 s gives 0.800, and higher is better.
  std::printf("  verify / bare           %8.3f   (goal 0.9 or better)\n", bare_verify_seconds / verify_seconds);

  fs::remove_all(work);
  // Closing the pipe ends the child's read loop. It has to come before waitpid, which would
  // otherwise wait forever.
  close(stand.hold);
  waitpid(stand.pid, nullptr, 0);
  return 0;
}
