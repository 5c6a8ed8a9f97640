// The local stand-in for the Kelvoran web service: HTTPS on 127.0.0.1 with its own CA, serving
// the HOP relay (grants and encrypted chunk objects), direct file storage, sign-in, account and
// the update feed, with faults that a test scripts per request and a log of every request.
//
//   demo_service::Server server;                      // ephemeral port, fresh state folder
//   server.accept_token("t0k");
//   server.add_file({.job_id = 7, .file_id = 70, .name = "a.bin", .size = 20 << 20, .hop = true});
//   auto entry = server.file(7, 70);                  // entry.hop_version: the 43-char token
//   server.add_fault({.match = "/storage/hop/*", .cut_after = 3 << 20});
//   ... client fetches from server.origin(), trusting server.ca_file() ...
//   EXPECT_EQ(sha256_of_path(dest), demo_service::file_sha256(70, 20 << 20));
//
// Paths served (all JSON answers; POST bodies are JSON):
//   POST /api/jobs/hop/available   {}                       -> {"available": bool}
//   POST /api/jobs/hop/start       {"id", "file_id"?}       -> links answer, url "hop:" + token
//   POST /api/jobs/hop/chunk       ChunkRequest             -> {"url", "key"} (Bearer checked)
//   GET  /storage/hop/J/F/I?g=N    chunk object I of file F of job J (Range "bytes=b-" -> 206)
//   GET  /storage/hop-mirror/...   the same objects under another path (fault grant_other_path)
//   POST /api/jobs/links           {"id", ...}              -> links answer, direct urls
//   POST /account/jobs/files/download {"key": "J:F"}        -> {"data": absolute url}
//   GET  /api/jobs/s3-download/J/F                 direct file (the "/..." relative link form)
//   GET  /storage/files/J/F/NAME                   direct file (the absolute link form)
//   GET  /api/jobs/redirect/N/J/F                  302 chain of N hops to the file
//   POST /api/account/sing_by_pin {"pin"}                  -> {"status": true, "jwt"} or 422
//   POST /account/usage, /account/badges {}                -> account figures, badge list
//   POST /account/jobs/files       {"id","page","per_page","q","mp4","deleted","sort",...}
//                                  -> a page of the item's files with the trash figures
//   POST /account/jobs/files/delete {"job_id","file_id","delete"}, /files/rename {..,"name"},
//        /files/select {"job_id","file_id"}, /files/select/all {"job_id"}, /unzip {"id",
//        "job_file_id"}, /unzip/all and /pdf/all {"id"} -> {"status", "message"?, "data"?}
//   POST /config {}                                        -> {"ws": "wss://127.0.0.1:PORT/ws"}
//   GET  /api/app/latest.json      the update feed (204 while no update is set)
//   GET  /api/app/package/NAME     the update package
//   /account/ai/pack/...           upscale packs, their files, subscriptions, wishlist and
//                                  comparisons; /hub/conversations; /api/screenshot/...
//                                  (src/packs_routes.cpp lists them)
// Requests to /api/jobs/* and /account/* need "Authorization: Bearer <accepted token>"
// (401 otherwise); storage needs nothing. Unknown paths answer 404.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <kelvoran/build_settings.hpp>

#include <nlohmann/json.hpp>

#include "demo_service/packs.hpp"

namespace demo_service {

// How a direct file answers Content-Disposition.
enum class Disposition {
  Attachment,  // attachment; filename="NAME"
  Absent,      // no header at all
  Custom,      // the text of FileEntry::disposition_value, as it is
};

// Content-Encoding of a direct file, used only when the request's Accept-Encoding offers it.
// An encoded answer ignores Range (200 with the whole encoded body); its Content-Length is the
// encoded length. Meant for files of a few MiB.
enum class Encoding { Identity, Gzip, Zstd };

// How "/api/jobs/links" writes a direct file's url.
enum class LinkStyle { Relative, Absolute };

struct FileEntry {
  std::int64_t job_id = 0;
  std::int64_t file_id = 0;
  std::string name{};         // the links answer's `filename`
  std::string path{};         // the links answer's `path` (folder below the item folder)
  std::uint64_t size = 0;   // bytes; content is generate_file_bytes(file_id, ...)
  // HOP: with `hop` the file is offered by "/api/jobs/hop/start". Empty texts are filled by
  // add_file with tokens derived from the file id; read them back with Server::file().
  bool hop = false;
  std::string hop_version{};  // 43 characters of unpadded base64url
  std::string hop_key{};      // the file key, 43 characters of unpadded base64url
  // Direct storage.
  Disposition disposition = Disposition::Attachment;
  std::string disposition_value{};
  Encoding encoding = Encoding::Identity;
  LinkStyle link = LinkStyle::Relative;
  unsigned redirects = 0;   // the link goes through this many 302 answers first
  // Serve the file's body, and each of its chunk objects, at this many bytes per second, so
  // that a download of it lasts long enough to be watched or stopped. A fault's own
  // `bytes_per_second` takes precedence.
  std::optional<std::uint64_t> bytes_per_second{};
};

struct Item {
  std::int64_t id = 0;
  std::string title{};
  nlohmann::json extra = nlohmann::json::object();  // merged into the item record as it is
};

// One scripted misbehaviour, applied to the next `times` requests whose path matches. Faults
// are kept in the order added; a request takes the first one that matches, so a test scripts a
// sequence by adding several. Fields combine (a delay with a status, say).
struct Fault {
  static constexpr unsigned ALWAYS = std::numeric_limits<unsigned>::max();

  // The request path (query left out) it applies to: exact, or a prefix when it ends in "*".
  std::string match{};
  unsigned times = 1;
  // Only requests with (true) or without (false) a Range header; unset: both.
  std::optional<bool> ranged{};
  // Wait this long before answering.
  std::chrono::milliseconds delay{0};

  // Answer this status instead of the normal answer, with `body` (JSON {"status":false,
  // "message":...} when empty) and `content_type`. 200 with a body fakes any grant answer.
  std::optional<unsigned> status{};
  std::string body{};
  std::string content_type = "application/json";
  // 302 to this location (absolute or "/..."), instead of the normal answer.
  std::string redirect_to{};

  // Body faults, applied to the normal (or canned) answer:
  std::optional<std::uint64_t> cut_after{};    // send N body bytes, then drop the connection
  std::optional<std::uint64_t> stall_after{};  // send N body bytes, then hang until the peer leaves
  std::optional<std::uint64_t> bytes_per_second{};  // pace the body to this rate
  std::optional<std::string> content_range{};  // a 206 carries this Content-Range instead
  bool partial_without_range = false;        // 206 (whole body, Content-Range 0-) without Range
  bool full_to_range = false;                // 200 with the whole body to a ranged request
  std::uint64_t extra_bytes = 0;             // this many bytes more than the object or file
  bool no_content_length = false;            // chunked transfer encoding, no Content-Length
  bool force_gzip = false;                   // gzip whatever Accept-Encoding says; Content-Length
                                             // is the encoded length, so a decoding client
                                             // receives more bytes than announced

  // Chunk objects only:
  bool tamper_tag = false;                   // one bit of the GCM tag flipped
  std::optional<std::uint64_t> encrypt_for_size{};  // additional data made for another file size

  // Grants (POST /api/jobs/hop/chunk) only:
  bool grant_other_path = false;             // storage url under /storage/hop-mirror/ instead
  std::string grant_url{};                     // answer this url text instead
  std::string grant_key{};                     // answer this key text instead
};

struct LoggedRequest {
  std::string method{};
  std::string target{};  // as sent, query included
  std::string path{};    // target without the query
  std::vector<std::pair<std::string, std::string>> headers{};  // as sent, in order
  std::string body{};

  // The first header of that name (case-insensitive), or nullopt.
  std::optional<std::string> header(std::string_view name) const;
};

// The signed-in user as the account paths describe it.
struct Account {
  std::string pin = "123456";  // the PIN that sign-in accepts (it stays valid)
  std::string user_id = "1001";
  std::string name = "Demo User";
  std::string email = "demo@kelvoran.test";
  std::vector<std::string> roles = {"USER"};
  nlohmann::json usage = nlohmann::json::object();  // merged into the usage answer's `data`
};

// What the update feed offers. The feed names the package by its file name under
// "/api/app/package/", and its `signature` is the base64 of the signature file.
struct UpdateRelease {
  std::string version{};
  std::optional<std::string> notes{};  // absent: the feed has no `notes`
  std::string pub_date{};              // RFC 3339; empty: no `pub_date`
  std::filesystem::path package_file{};
  std::filesystem::path signature_file{};  // the .minisig file as minisign writes it
  std::string platform{kelvoran::build::UPDATE_PLATFORM};  // the platform of this build
};

class Server {
 public:
  struct Options {
    // Where the CA and certificate live; reused when valid. Empty: a fresh temporary folder,
    // removed when the server stops.
    std::filesystem::path state_dir{};
    std::uint16_t port = 0;  // 0: an ephemeral port
    unsigned threads = 4;
    // Encrypted chunk objects kept in memory (least recently used dropped first). Only what
    // is served takes memory; a file larger than this is encrypted again on every pass.
    std::size_t object_cache_bytes = std::size_t{1280} << 20;
  };

  // Starts listening on 127.0.0.1 on its own threads; throws std::runtime_error when it cannot.
  Server();
  explicit Server(Options options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::string origin() const;  // "https://127.0.0.1:PORT"
  std::uint16_t port() const;
  std::filesystem::path ca_file() const;  // PEM of the CA that signed the server certificate
  std::filesystem::path state_dir() const;

  // Catalog. add_file replaces an entry with the same (job id, file id).
  void add_item(Item item);
  void add_file(FileEntry entry);
  FileEntry file(std::int64_t job_id, std::int64_t file_id) const;  // throws when unknown
  void clear_catalog();
  // An upscale pack (see packs.hpp); its owned and bought upscales join the catalog as files.
  void add_pack(PackEntry pack);
  // Encrypts every chunk object of a HOP file into the cache now, on all cores, so that a
  // benchmark measures the client rather than the stand-in's first encryption.
  void prepare_hop_file(std::int64_t job_id, std::int64_t file_id);
  void set_hop_available(bool available);  // default true

  // Bearer tokens accepted by /api/jobs/* and /account/*.
  void accept_token(std::string token);

  // Sign-in and account. issue_token answers a JWT as sign-in does (payload `sub`, `roles`),
  // accepted from then on like the tokens of accept_token.
  void set_account(Account account);
  Account account() const;
  std::string issue_token();

  // The update feed. set_update reads both files at once; throws std::runtime_error when it
  // cannot.
  void set_update(const UpdateRelease& release);
  void clear_update();

  // The secret the "/_control/" paths want in "X-Control-Token" (see control_routes).
  std::string control_token() const;

  void add_fault(Fault fault);
  void clear_faults();

  std::vector<LoggedRequest> requests() const;
  // Requests whose path matches (exact, or prefix with a trailing "*").
  std::vector<LoggedRequest> requests_to(std::string_view match) const;
  void clear_requests();
  // Replies hanging at a fault's `stall_after`: their head and first bytes are on the wire.
  std::uint64_t stalled_replies() const;

  // Where chunk object `index` of a catalog file is served (path only, no query).
  static std::string chunk_object_path(std::int64_t job_id, std::int64_t file_id,
                                       std::uint64_t index);
  // The absolute url of a direct file (what the Absolute link style answers).
  std::string file_url(std::int64_t job_id, std::int64_t file_id) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace demo_service
