/*
 * Runs HTTP transfers on libcurl's multi interface from an Asio strand and lets coroutines consume
 * the answers. The engine turns curl's socket and timer requests into Asio waits and reports each
 * event back to curl, while a transfer holds one easy handle and the body bytes not yet read. A
 * transfer is configured first and then started; curl's callbacks fill it on the strand until
 * finish() ends it. Readers wait for the head and then pull or drain the body on their own
 * executor, meeting the callbacks under the transfer's mutex. A full queue pauses curl until a
 * reader has made room.
 */
#include "curl_engine.hpp"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include "trust_store.hpp"

namespace runtime::detail {

// ---------------------------------------------------------------------------------------
// Engine

struct Engine::Watch {
  Watch(const boost::asio::any_io_executor& executor, curl_socket_t socket)
      : descriptor(executor, socket), fd(socket) {}
  ~Watch() {
    // release() lets go of the descriptor without closing it; the destructor of an open
    // stream_descriptor would close a socket that is curl's to close.
    if (descriptor.is_open()) descriptor.release();
  }
  boost::asio::posix::stream_descriptor descriptor;  // never owns the socket: curl closes it
  curl_socket_t fd;
  // The poll flags curl asked for last.
  int wanted = 0;
  // Set while a wait in this direction is outstanding, so that arm() does not start a second one.
  bool reading = false;
  bool writing = false;
  // Set once curl has dropped the socket. Handlers in flight still share this object and must
  // check it before using fd, whose number may by then belong to a new socket.
  bool dead = false;
};

// Returns null when curl gives no multi handle. The engine is placed in a shared_ptr at once,
// because start() and the waits depend on shared_from_this() and weak_from_this().
std::shared_ptr<Engine> Engine::create(boost::asio::any_io_executor strand) {
  auto engine = std::shared_ptr<Engine>(new Engine(std::move(strand)));
  if (!engine->multi_) return nullptr;
  return engine;
}

Engine::Engine(boost::asio::any_io_executor strand)
    : strand_(std::move(strand)), multi_(curl_multi_init()), timer_(strand_) {
  if (!multi_) return;
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Engine::on_socket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Engine::on_timer);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

Engine::~Engine() {
  if (!multi_) return;
  // Transfers keep their engine alive, so none is active here. Detach from curl first, so
  // that closing its cached connections calls nothing of ours.
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, nullptr);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, nullptr);
  timer_.cancel();
  // Released, not closed: curl_multi_cleanup() below closes the sockets of the connections it
  // still caches.
  for (auto& [fd, watch] : watches_) {
    watch->dead = true;
    watch->descriptor.release();
  }
  watches_.clear();
  curl_multi_cleanup(multi_);
}

void Engine::start(std::shared_ptr<Transfer> transfer) {
  // curl lets one thread at a time use a multi handle and its easy handles, so the work is posted
  // to the strand that also runs the callbacks.
  boost::asio::post(strand_, [self = shared_from_this(), transfer = std::move(transfer)] {
    if (CURLMcode code = curl_multi_add_handle(self->multi_, transfer->easy()); code != CURLM_OK) {
      transfer->finish(CURLE_FAILED_INIT);
      return;
    }
    // This reference keeps the transfer, and through it the engine, alive while curl works on it.
    // Erasing the entry breaks that cycle.
    self->active_.emplace(transfer.get(), transfer);
  });
}

void Engine::abandon(std::shared_ptr<Transfer> transfer) {
  boost::asio::post(strand_, [self = shared_from_this(), transfer = std::move(transfer)] {
    auto it = self->active_.find(transfer.get());
    // A transfer that ended before this ran is no longer in the map, and its handle has already
    // left curl.
    if (it == self->active_.end()) return;
    curl_multi_remove_handle(self->multi_, transfer->easy());
    self->active_.erase(it);
    transfer->abandoned_by_engine();
  });
}

void Engine::resume(std::shared_ptr<Transfer> transfer) {
  boost::asio::post(strand_, [self = shared_from_this(), transfer = std::move(transfer)] {
    if (!self->active_.contains(transfer.get())) return;
    // curl hands the held piece to the sink within this call. When the sink refuses it there,
    // curl only returns the error and never looks at the transfer again: it ends here.
    if (CURLcode code = curl_easy_pause(transfer->easy(), CURLPAUSE_CONT); code != CURLE_OK) {
      curl_multi_remove_handle(self->multi_, transfer->easy());
      self->active_.erase(transfer.get());
      transfer->finish(code);
    }
    self->collect_done();
  });
}

// curl calls this when its interest in a socket begins, changes or ends. The first call for a
// socket creates its Watch; a removal marks it dead and erases it, while pending handlers keep the
// object itself alive.
int Engine::on_socket(CURL*, curl_socket_t fd, int what, void* engine, void*) {
  auto* self = static_cast<Engine*>(engine);
  auto it = self->watches_.find(fd);
  if (what == CURL_POLL_REMOVE) {
    if (it != self->watches_.end()) {
      it->second->dead = true;
      it->second->descriptor.release();
      self->watches_.erase(it);
    }
    return 0;
  }
  if (it == self->watches_.end()) {
    try {
      it = self->watches_.emplace(fd, std::make_shared<Watch>(self->strand_, fd)).first;
    } catch (const std::exception&) {
      // The failure goes back as a return value because an exception must not pass through curl's
      // C code.
      return -1;
    }
  }
  it->second->wanted = what;
  self->arm(it->second);
  return 0;
}

// curl has one timeout per multi handle, and each call replaces the last. A negative value removes
// it. Even 0 goes through the timer, since curl must not be entered again from inside its own
// callback.
int Engine::on_timer(CURLM*, long timeout_ms, void* engine) {
  auto* self = static_cast<Engine*>(engine);
  self->timer_.cancel();
  if (timeout_ms < 0) return 0;
  self->timer_.expires_after(std::chrono::milliseconds(timeout_ms));
  self->timer_.async_wait(boost::asio::bind_executor(
      self->strand_, [weak = self->weak_from_this()](boost::system::error_code ec) {
        // Cancelled, for example because curl has set a new timeout.
        if (ec) return;
        if (auto engine_alive = weak.lock()) engine_alive->act(CURL_SOCKET_TIMEOUT, 0);
      }));
  return 0;
}

// Starts a wait for each wanted direction that has none outstanding. A wait reports once, so
// on_ready() comes back here after each event.
void Engine::arm(const std::shared_ptr<Watch>& watch) {
  if ((watch->wanted & CURL_POLL_IN) && !watch->reading) {
    watch->reading = true;
    wait_for(watch, Direction::read);
  }
  if ((watch->wanted & CURL_POLL_OUT) && !watch->writing) {
    watch->writing = true;
    wait_for(watch, Direction::write);
  }
}

void Engine::wait_for(const std::shared_ptr<Watch>& watch, Direction direction) {
  // The reactor reports edges; a socket that is ready already (curl left data in it, or a
  // paused transfer resumed) would never be reported, so look first.
  pollfd probe{watch->fd, static_cast<short>(direction == Direction::read ? POLLIN : POLLOUT), 0};
  // A timeout of 0 makes poll() return at once. A positive result also covers errors and hang-ups,
  // which curl learns of in the same way.
  if (::poll(&probe, 1, 0) > 0) {
    // Posted instead of called, because this can run inside on_socket(), that is, within a call
    // into curl that act() must not re-enter.
    boost::asio::post(strand_, [weak = weak_from_this(), watch, direction] {
      if (auto self = weak.lock()) self->on_ready(watch, direction);
    });
    return;
  }
  auto wait_type = direction == Direction::read ? boost::asio::posix::descriptor_base::wait_read
                                                : boost::asio::posix::descriptor_base::wait_write;
  watch->descriptor.async_wait(
      wait_type, boost::asio::bind_executor(
                     strand_, [weak = weak_from_this(), watch, direction](boost::system::error_code ec) {
                       auto self = weak.lock();
                       if (!self) return;
                       // The wait was cancelled or failed. Clearing the flag allows a later arm()
                       // to start another.
                       if (ec) {
                         (direction == Direction::read ? watch->reading : watch->writing) = false;
                         return;
                       }
                       self->on_ready(watch, direction);
                     }));
}

void Engine::on_ready(const std::shared_ptr<Watch>& watch, Direction direction) {
  (direction == Direction::read ? watch->reading : watch->writing) = false;
  if (watch->dead) return;
  act(watch->fd, direction == Direction::read ? CURL_CSELECT_IN : CURL_CSELECT_OUT);
  // curl may have dropped the socket during act(), so the flag is read again before a new wait
  // starts.
  if (!watch->dead) arm(watch);
}

// Lets curl work on one socket, or on its timeouts when fd is CURL_SOCKET_TIMEOUT. The header,
// body, socket and timer callbacks can all run inside this call; ended transfers leave messages
// that collect_done() then picks up.
void Engine::act(curl_socket_t fd, int flags) {
  int running = 0;
  curl_multi_socket_action(multi_, fd, flags, &running);
  collect_done();
}

void Engine::collect_done() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    // Read before curl_multi_remove_handle(), which makes the message invalid.
    CURLcode result = message->data.result;
    Transfer* raw = nullptr;
    // This is the pointer that configure() stored with CURLOPT_PRIVATE, and the key of active_.
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
    curl_multi_remove_handle(multi_, easy);
    auto it = active_.find(raw);
    if (it == active_.end()) continue;
    // Held in a local so that the transfer lives through finish() even if the map had the last
    // reference. Its destructor may then clean up the easy handle, which has already left the
    // multi handle.
    auto transfer = std::move(it->second);
    active_.erase(it);
    transfer->finish(result);
  }
}

// ---------------------------------------------------------------------------------------
// Transfer

namespace {

// A CR or LF would end the line early and turn the rest into further header lines; a NUL would cut
// the text short where it is passed as a C string.
bool has_line_break(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos || text.find('\0') != std::string_view::npos;
}

bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts are needed because std::tolower() is undefined for negative char values.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// Other statuses, such as 304, count as the final answer in on_header() even when they carry a
// Location.
bool is_followed_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

HttpError invalid_request(std::string message) {
  return HttpError{CURLE_BAD_FUNCTION_ARGUMENT, false, std::move(message)};
}

}  // namespace

HttpError make_http_error(CURLcode code, const char* detail) {
  // The detail text is preferred as the more specific one; when it is null or empty, curl's
  // general text for the code is used.
  std::string message = detail && *detail ? detail : curl_easy_strerror(code);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return HttpError{static_cast<int>(code), code == CURLE_OPERATION_TIMEDOUT, std::move(message),
                   code == CURLE_UNSUPPORTED_PROTOCOL};
}

Transfer::Transfer(std::shared_ptr<Engine> engine, const HttpOptions& options)
    : engine_(std::move(engine)),
      follow_redirects_(options.redirects != Redirects::none),
      https_redirects_only_(options.redirects == Redirects::https_only),
      decodes_(true),
      extra_ca_file_(options.extra_ca_file) {
  // Paired with remove_load() in the destructor, so a transfer counts as load even before it is
  // started.
  engine_->add_load();
}

Transfer::~Transfer() {
  clear_queue_locked();  // no other holder is left
  engine_->remove_load();
  // The easy handle goes first, since it refers to the header list until it is cleaned up.
  if (easy_) curl_easy_cleanup(easy_);
  curl_slist_free_all(header_list_);
}

// Expects mutex_ to be held, like the other methods ending in _locked. Sensitive bytes are wiped
// before their memory is freed; OPENSSL_cleanse() is not optimised away as a plain memset() could
// be.
void Transfer::pop_front_locked() {
  if (sensitive_) OPENSSL_cleanse(queue_.front().data(), queue_.front().size());
  queue_.pop_front();
}

void Transfer::clear_queue_locked() {
  if (sensitive_) {
    for (auto& piece : queue_) OPENSSL_cleanse(piece.data(), piece.size());
  }
  queue_.clear();
}

// Must succeed before the transfer goes to Engine::start(). After an error the handle and the
// header list may be half built; the destructor frees both. curl copies the string options, so the
// request may go when this returns, except for the body.
std::optional<HttpError> Transfer::configure(const HttpOptions& options, HttpRequest request) {
  sensitive_ = request.sensitive;
  if (has_line_break(request.method) || request.method.empty())
    return invalid_request("invalid request method");
  easy_ = curl_easy_init();
  if (!easy_) return make_http_error(CURLE_FAILED_INIT, nullptr);
  // curl_easy_setopt() is variadic and converts nothing, so each value must already have the type
  // its option expects; hence the 1L and the casts below.
  auto set = [this](CURLoption option, auto value) { return curl_easy_setopt(easy_, option, value); };

  if (set(CURLOPT_URL, request.url.c_str()) != CURLE_OK)
    return make_http_error(CURLE_URL_MALFORMAT, nullptr);
  set(CURLOPT_PRIVATE, this);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_ERRORBUFFER, error_buffer_);
  set(CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  set(CURLOPT_HEADERDATA, this);
  set(CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_BUFFERSIZE, RECEIVE_BUFFER_SIZE);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, https_redirects_only_ ? "https" : "http,https");
  // No proxy from the environment: the program reads no settings from there.
  set(CURLOPT_PROXY, "");
  set(CURLOPT_FOLLOWLOCATION, follow_redirects_ ? 1L : 0L);
  set(CURLOPT_MAXREDIRS, 10L);
  set(CURLOPT_TCP_NODELAY, 1L);
  if (options.connect_timeout)
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout->count()));
  // An empty text offers every decoder curl was built with.
  std::string encoding = request.accept_encoding ? *request.accept_encoding
                                                 : options.accept_encoding.value_or("");
  if (has_line_break(encoding)) return invalid_request("invalid Accept-Encoding");
  set(CURLOPT_ACCEPT_ENCODING, encoding.c_str());
  if (!options.user_agent.empty()) set(CURLOPT_USERAGENT, options.user_agent.c_str());
  // Limits the whole transfer including the body, not just the wait for the head.
  if (request.timeout) set(CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  // The trusted certificates come from the store shared by all connections, not from files
  // read again for each one.
  set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  set(CURLOPT_SSL_CTX_FUNCTION, &Transfer::on_ssl_context);
  set(CURLOPT_SSL_CTX_DATA, this);

  // Method and body.
  const bool has_body = request.body.has_value();
  // curl does not copy what CURLOPT_POSTFIELDS points to, so the body moves into a member that
  // lives as long as the handle.
  if (has_body) body_ = std::move(*request.body);
  // GET and HEAD without a body use curl's own modes. A request with a body goes through the POST
  // options, and another method then replaces the verb: PUT with a body is sent as a POST that
  // says PUT. DELETE without a body takes the last branch.
  if (request.method == "GET" && !has_body) {
    set(CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD" && !has_body) {
    set(CURLOPT_NOBODY, 1L);
  } else if (has_body || request.method == "POST") {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    set(CURLOPT_POSTFIELDS, body_.data());
    if (request.method != "POST") set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else {
    set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  bool has_content_type = false;
  for (const auto& [name, value] : request.headers) {
    // A colon in the name would shift the split: name "a:b" with value "c" would arrive as header
    // "a" with value "b: c".
    if (name.empty() || has_line_break(name) || name.find(':') != std::string::npos ||
        has_line_break(value))
      return invalid_request("invalid request header");
    if (same_text(name, "content-type")) has_content_type = true;
    // "Name;" is curl's way of sending a header with an empty value.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    header_list_ = curl_slist_append(header_list_, line.c_str());
  }
  // curl adds a form content type to bodies and Expect: 100-continue to large ones; neither
  // was asked for.
  if (has_body && !has_content_type) header_list_ = curl_slist_append(header_list_, "Content-Type:");
  // A name with a colon and nothing after it removes curl's own header, unlike the "Name;" form
  // above, which sends an empty one.
  header_list_ = curl_slist_append(header_list_, "Expect:");
  set(CURLOPT_HTTPHEADER, header_list_);
  return std::nullopt;
}

// curl calls this for each header line, including the status line and the blank line that ends a
// head, and again for each answer on the way through redirects. Any return value other than length
// fails the transfer, so a line that cannot be used is skipped by returning length.
std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* opaque) {
  auto* self = static_cast<Transfer*>(opaque);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  {
    std::lock_guard lock(self->mutex_);
    if (self->head_done_) return length;  // trailers
  }
  if (line.starts_with("HTTP/")) {
    // A new status line discards the head before it. These fields are written without the lock, so
    // readers may use them only after wait_head() has succeeded; from then on this callback leaves
    // them alone.
    self->headers.clear();
    self->reason.clear();
    self->status = 0;
    // For "HTTP/1.1 404 Not Found" the rest is "404 Not Found", giving status 404 and reason "Not
    // Found". "HTTP/2 200" gives an empty reason.
    auto rest = line.substr(line.find(' ') == std::string_view::npos ? line.size() : line.find(' ') + 1);
    auto code = rest.substr(0, 3);
    std::from_chars(code.data(), code.data() + code.size(), self->status);
    if (rest.size() > 4) self->reason = std::string(trim(rest.substr(4)));
    return length;
  }
  if (trim(line).empty()) {
    if (self->status < 200) return length;  // an interim answer; the real one follows
    if (self->follow_redirects_ && is_followed_redirect(self->status) && self->headers.get("location"))
      return length;  // curl follows it; the next head is the one that counts
    std::lock_guard lock(self->mutex_);
    self->complete_head_locked();
    return length;
  }
  if ((line.front() == ' ' || line.front() == '\t') && !self->headers.entries().empty()) {
    // A folded continuation of the previous header.
    auto entries = self->headers.entries();
    // After "X: a", a line " b" makes the value "a b".
    entries.back().second += " ";
    entries.back().second += trim(line);
    self->headers.clear();
    for (auto& [name, value] : entries) self->headers.add(std::move(name), std::move(value));
    return length;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  self->headers.add(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  return length;
}

// Takes effect once: at the blank line of the final head, at the first body bytes or at a
// successful end, whichever comes first. A head that on_header() passed over as a redirect is
// therefore still completed if curl does not follow it.
void Transfer::complete_head_locked() {
  if (head_done_) return;
  head_done_ = true;
  char* url = nullptr;
  if (curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) effective_url = url;
  content_length.reset();
  auto lengths = headers.get_all("content-length");
  auto encoding = headers.get("content-encoding");
  bool decoded = decodes_ && encoding && !same_text(trim(*encoding), "identity");
  // The length is offered only when it counts the bytes a reader will get, which a decoded body or
  // a transfer coding rules out. Repeated headers must agree: "5" and "5" give 5, "5" and "6" give
  // nothing.
  if (!lengths.empty() && !decoded && !headers.get("transfer-encoding")) {
    std::uint64_t value = 0;
    auto text = trim(lengths.front());
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    bool all_same = std::all_of(lengths.begin(), lengths.end(),
                                [&](std::string_view other) { return trim(other) == text; });
    // The whole text must be a number: "12a" stops the parser early and a value beyond 64 bits
    // sets ec, so both leave the length unset.
    if (ec == std::errc{} && end == text.data() + text.size() && !text.empty() && all_same)
      content_length = value;
  }
  if (auto waiter = take_waiter_locked()) waiter->trigger();
}

// Bytes go to the sink if there is one, else into the buffer of a waiting read(), else into the
// queue. With a buffer of 10 bytes of which 4 are filled, a piece of 9 puts 6 into the buffer and
// 3 into the queue, and the reader is woken.
std::size_t Transfer::on_body(char* data, std::size_t size, std::size_t count, void* opaque) {
  auto* self = static_cast<Transfer*>(opaque);
  const std::size_t length = size * count;
  std::shared_ptr<Wakeup> wake;
  {
    std::lock_guard lock(self->mutex_);
    self->complete_head_locked();
    if (self->abandoned_) return length;  // the engine removes the handle shortly
    if (self->sink_) {
      if (self->sink_error_) return 0;
      // The sink runs with mutex_ held. That is why no sink call can still be running once
      // abandon() has returned.
      if (auto refused = (*self->sink_)({reinterpret_cast<const std::uint8_t*>(data), length})) {
        if (refused == body_paused()) {
          // curl keeps the piece and offers it again once resume_sink() unpauses.
          self->paused_ = true;
          return CURL_WRITEFUNC_PAUSE;
        }
        self->sink_error_ = refused;
        return 0;  // curl ends the transfer with a write error
      }
      self->sunk_ += length;
      return length;
    }
    std::size_t offset = 0;
    if (self->target_filled_ < self->target_.size()) {
      offset = std::min(length, self->target_.size() - self->target_filled_);
      std::memcpy(self->target_.data() + self->target_filled_, data, offset);
      self->target_filled_ += offset;
    } else if (self->queued_ >= QUEUE_HIGH_WATER) {
      // Nothing of the piece has been stored yet, which matters because curl offers all of it
      // again later. As the limit is tested before storing, the queue can exceed it by part of one
      // piece.
      self->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (offset < length) {
      self->queue_.emplace_back(reinterpret_cast<std::uint8_t*>(data) + offset,
                                reinterpret_cast<std::uint8_t*>(data) + length);
      self->queued_ += length - offset;
    }
    // read() is woken when its buffer is full, not for each piece. next_chunk() sets no target and
    // is woken by the first queued bytes. The end of the transfer wakes either through finish().
    const bool target_full = !self->target_.empty() && self->target_filled_ == self->target_.size();
    const bool chunk_ready = self->target_.empty() && self->queued_ > 0;
    if (target_full || chunk_ready) wake = self->take_waiter_locked();
  }
  if (wake) wake->trigger();
  return length;
}

CURLcode Transfer::on_ssl_context(CURL*, void* ssl_context, void* opaque) {
  auto* self = static_cast<Transfer*>(opaque);
  // Any result but CURLE_OK makes curl give up the connection, so a trust store that cannot be
  // installed ends the transfer.
  if (!install_trust_store(static_cast<SSL_CTX*>(ssl_context), self->extra_ca_file_)) return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

// Emptying waiter_ while handing it over means that a later event does not trigger the same Wakeup
// again.
std::shared_ptr<Wakeup> Transfer::take_waiter_locked() { return std::exchange(waiter_, nullptr); }

void Transfer::finish(CURLcode code) {
  std::shared_ptr<Wakeup> wake;
  {
    std::lock_guard lock(mutex_);
    // A failure does not complete the head: wait_head() reports the error if no final head had
    // come, and the body readers report it otherwise.
    if (code != CURLE_OK) {
      error_ = make_http_error(code, error_buffer_);
    } else {
      complete_head_locked();
    }
    finished_ = true;
    wake = take_waiter_locked();
  }
  if (wake) wake->trigger();
}

// Sets no error and triggers no waiter. finished_ also stops later requests to resume.
void Transfer::abandoned_by_engine() {
  std::lock_guard lock(mutex_);
  finished_ = true;
}

void Transfer::abandon() {
  {
    std::lock_guard lock(mutex_);
    if (abandoned_) return;
    // Set under the lock, so that on_body() drops whatever curl still delivers before the posted
    // removal runs.
    abandoned_ = true;
    clear_queue_locked();
    queued_ = 0;
    // A finished transfer has already left the engine, so nothing remains to be removed.
    if (finished_) return;
  }
  engine_->abandon(shared_from_this());
}

Task<std::optional<HttpError>> Transfer::wait_head() {
  auto keep_alive = shared_from_this();
  auto executor = co_await boost::asio::this_coro::executor;
  for (;;) {
    auto waiter = std::make_shared<Wakeup>(executor);
    {
      std::lock_guard lock(mutex_);
      // An error after a complete head is left to the body readers.
      if (error_ && !head_done_) co_return error_;
      if (head_done_) co_return std::nullopt;
      // Reached after an abandon: finish() either sets an error or completes the head.
      if (finished_) co_return make_http_error(CURLE_GOT_NOTHING, nullptr);
      // Registered under the same lock as the checks above, so an event that comes after them
      // finds this waiter.
      waiter_ = waiter;
    }
    bool woken = false;
    try {
      woken = co_await waiter->wait();
    } catch (...) {
    }
    if (!woken) {
      {
        std::lock_guard lock(mutex_);
        waiter_.reset();
      }
      // An aborted wait for the head gives up the whole transfer, unlike an aborted read() or
      // next_chunk().
      abandon();
      throw boost::system::system_error(boost::asio::error::operation_aborted);
    }
  }
}

// With queued pieces of 4 and 6 bytes and front_offset_ at 1, a buffer of 5 takes 3 bytes from the
// first piece, drops it, takes 2 from the second and leaves front_offset_ at 2.
std::size_t Transfer::drain_locked(std::span<std::uint8_t> into) {
  std::size_t copied = 0;
  while (copied < into.size() && !queue_.empty()) {
    auto& front = queue_.front();
    std::size_t n = std::min(into.size() - copied, front.size() - front_offset_);
    std::memcpy(into.data() + copied, front.data() + front_offset_, n);
    copied += n;
    front_offset_ += n;
    queued_ -= n;
    if (front_offset_ == front.size()) {
      pop_front_locked();
      front_offset_ = 0;
    }
  }
  return copied;
}

// Resuming waits until the queue is below half the pause limit, so curl does not stop and start at
// each piece. As paused_ is cleared here, a caller that gets true must call engine_->resume() once
// the lock is released.
bool Transfer::take_resume_locked() {
  if (!paused_ || queued_ >= QUEUE_HIGH_WATER / 2 || finished_) return false;
  paused_ = false;
  return true;
}

// Returns fewer bytes than the buffer holds only when the transfer has finished. The queue is
// emptied before the rest of the buffer is offered as the target, which keeps the bytes in order.
Task<BodyRead> Transfer::read(std::span<std::uint8_t> into) {
  auto keep_alive = shared_from_this();
  auto executor = co_await boost::asio::this_coro::executor;
  std::size_t filled = 0;
  for (;;) {
    auto waiter = std::make_shared<Wakeup>(executor);
    bool resume = false;
    std::optional<BodyRead> done;
    {
      std::lock_guard lock(mutex_);
      filled += drain_locked(into.subspan(filled));
      resume = take_resume_locked();
      // Tested before finished_, so a full buffer is returned without the error, which the next
      // call that runs short reports.
      if (filled == into.size()) {
        done = BodyRead{filled, std::nullopt};
      } else if (finished_) {
        done = BodyRead{filled, error_};
      } else {
        target_ = into;
        target_filled_ = filled;
        waiter_ = waiter;
      }
    }
    if (resume) engine_->resume(shared_from_this());
    if (done) co_return *done;
    bool woken = false;
    try {
      woken = co_await waiter->wait();
    } catch (...) {
    }
    {
      // The buffer is the caller's: it must not be written once this read returns.
      std::lock_guard lock(mutex_);
      // on_body() may have written straight into the buffer. The next round continues from there
      // and picks up what was queued beyond it.
      filled = target_filled_;
      target_ = {};
      target_filled_ = 0;
      waiter_.reset();
    }
    if (!woken) throw boost::system::system_error(boost::asio::error::operation_aborted);
  }
}

BodyDrained Transfer::drained_locked() const {
  BodyDrained drained{.bytes = sunk_, .error = std::nullopt, .sink_error = sink_error_};
  // A refusing sink makes curl fail with a write error of its own. That is only a consequence, so
  // the sink's error is reported alone.
  if (!sink_error_) drained.error = error_;
  return drained;
}

Task<BodyDrained> Transfer::drain_to(const BodySink& sink) {
  auto keep_alive = shared_from_this();
  auto executor = co_await boost::asio::this_coro::executor;
  std::shared_ptr<Wakeup> waiter;
  bool refused = false;
  bool resume = false;
  {
    std::lock_guard lock(mutex_);
    // What came in before goes first; the engine cannot add to it while the lock is held.
    for (; !queue_.empty() && !sink_error_; pop_front_locked(), front_offset_ = 0) {
      const auto& front = queue_.front();
      const std::span<const std::uint8_t> piece(front.data() + front_offset_, front.size() - front_offset_);
      sink_error_ = sink(piece);
      if (!sink_error_) sunk_ += piece.size();
    }
    clear_queue_locked();
    queued_ = 0;
    front_offset_ = 0;
    refused = static_cast<bool>(sink_error_);
    if (!refused && !finished_) {
      // Only a pointer to the caller's object is kept, so sink_ is reset on each way out below.
      sink_ = &sink;
      waiter = std::make_shared<Wakeup>(executor);
      waiter_ = waiter;
      // The queue is empty now, so a transfer that had paused on a full one can go on.
      resume = take_resume_locked();
    }
  }
  if (refused) abandon();
  // No waiter means that the sink refused a queued piece or the transfer had already finished;
  // either way the result is settled.
  if (!waiter) {
    std::lock_guard lock(mutex_);
    co_return drained_locked();
  }
  if (resume) engine_->resume(shared_from_this());
  for (;;) {
    bool woken = false;
    try {
      woken = co_await waiter->wait();
    } catch (...) {
    }
    if (!woken) {
      abandon();  // waits for a running sink call; none follows
      {
        std::lock_guard lock(mutex_);
        sink_ = nullptr;
        waiter_.reset();
      }
      throw boost::system::system_error(boost::asio::error::operation_aborted);
    }
    std::lock_guard lock(mutex_);
    // A wake-up need not be the end: completing the head triggers the waiter too, and then the
    // loop waits again.
    if (finished_) {
      sink_ = nullptr;
      co_return drained_locked();
    }
    waiter = std::make_shared<Wakeup>(executor);
    waiter_ = waiter;
  }
}

void Transfer::resume_sink() {
  {
    std::lock_guard lock(mutex_);
    if (!paused_ || finished_ || abandoned_) return;
    // Cleared before the engine acts, so a second call in between does nothing.
    paused_ = false;
  }
  engine_->resume(shared_from_this());
}

// Gives one queued piece per call, in order of arrival. An empty optional marks the end, and an
// error appears only after the queued pieces are used up.
Task<std::expected<std::optional<std::vector<std::uint8_t>>, HttpError>> Transfer::next_chunk() {
  auto keep_alive = shared_from_this();
  auto executor = co_await boost::asio::this_coro::executor;
  for (;;) {
    auto waiter = std::make_shared<Wakeup>(executor);
    bool resume = false;
    std::optional<std::expected<std::optional<std::vector<std::uint8_t>>, HttpError>> done;
    {
      std::lock_guard lock(mutex_);
      if (!queue_.empty()) {
        std::vector<std::uint8_t> piece = std::move(queue_.front());
        // The vector's memory has moved to piece, so nothing is left here to wipe.
        queue_.pop_front();
        // An earlier read() stopped inside this piece. If it took 4 of 10 bytes, the other 6 move
        // to the front and are returned.
        if (front_offset_ != 0) {
          const std::size_t size = piece.size();
          piece.erase(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(front_offset_));
          // The moved-up bytes leave their old copy behind the new end.
          if (sensitive_) {
            const std::size_t kept = piece.size();
            // Growing back to the old size stays within the capacity, so the leftover bytes are
            // reached in place and not in a new allocation.
            piece.resize(size);
            OPENSSL_cleanse(piece.data() + kept, size - kept);
            piece.resize(kept);
          }
        }
        front_offset_ = 0;
        // Counts what is left of the piece, since drain_locked() has already subtracted the bytes
        // it took.
        queued_ -= piece.size();
        resume = take_resume_locked();
        done.emplace(std::move(piece));
      } else if (finished_) {
        if (error_) {
          done.emplace(std::unexpected(*error_));
        } else {
          done.emplace(std::nullopt);
        }
      } else {
        waiter_ = waiter;
      }
    }
    if (resume) engine_->resume(shared_from_this());
    if (done) co_return std::move(*done);
    bool woken = false;
    try {
      woken = co_await waiter->wait();
    } catch (...) {
    }
    if (!woken) {
      {
        std::lock_guard lock(mutex_);
        // Only the waiter is withdrawn; the transfer goes on, and a later call can take what
        // arrives meanwhile.
        waiter_.reset();
      }
      throw boost::system::system_error(boost::asio::error::operation_aborted);
    }
  }
}

}  // namespace runtime::detail
