#include "demo_service/server.hpp"

#include <cstdlib>
#include <stdexcept>
#include <atomic>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/asio/strand.hpp>

#include "dispatcher.hpp"
#include "live_updates.hpp"
#include "routes.hpp"
#include "reply_writer.hpp"
#include "service_state.hpp"
#include "tls_identity.hpp"

namespace demo_service {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// Completions yield a tuple that starts with the error code, so a failed read or a vanished peer
// is an ordinary branch below instead of an exception.
constexpr auto TOKEN = asio::as_tuple(asio::use_awaitable);
// 4 << 20 is 4,194,304 bytes. A longer body makes the read fail, which ends the connection without
// a reply.
constexpr std::uint64_t BODY_LIMIT = std::uint64_t{4} << 20;

std::filesystem::path make_temp_dir() {
  // mkdtemp replaces the six X characters in place, so the pattern must be a writable string;
  // afterwards it holds the real folder name.
  std::string pattern = (std::filesystem::temp_directory_path() / "demo-service-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temp folder");
  return pattern;
}

LoggedRequest to_logged(const http::request<http::string_body>& req) {
  LoggedRequest out;
  out.method = std::string(req.method_string());
  out.target = std::string(req.target());
  // For "/jobs?page=2" the path is "/jobs". Without a question mark find gives npos, and substr
  // keeps the whole target.
  out.path = out.target.substr(0, out.target.find('?'));
  for (const auto& field : req) {
    out.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  out.body = req.body();
  return out;
}

// The coroutine owns its socket and a share of the state but only borrows tls, so each connection
// must be gone before the context is destroyed.
asio::awaitable<void> serve_connection(std::shared_ptr<ServiceState> state,
                                       asio::ssl::context& tls, tcp::socket socket) {
  socket.set_option(tcp::no_delay(true));
  TlsStream stream(std::move(socket), tls);
  auto [ec] = co_await stream.async_handshake(asio::ssl::stream_base::server, TOKEN);
  if (ec) co_return;
  // Kept across requests: a read may already take in the first bytes of the next request, and a
  // new buffer per round would lose them. The parser handles a single message, so that one is made
  // anew.
  boost::beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(BODY_LIMIT);
    // The header is read on its own so that an Expect header can be answered before the body is
    // awaited; async_read below goes on with the same parser and buffer.
    auto [read_ec, n] = co_await http::async_read_header(stream, buffer, parser, TOKEN);
    if (read_ec) break;
    // curl waits a second for "100 Continue" before sending a larger body; answer at once.
    if (boost::beast::iequals(parser.get()[http::field::expect], "100-continue")) {
      static constexpr std::string_view CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
      auto [w_ec, w_n] = co_await asio::async_write(stream, asio::buffer(CONTINUE), TOKEN);
      if (w_ec) break;
    }
    std::tie(read_ec, n) = co_await http::async_read(stream, buffer, parser, TOKEN);
    if (read_ec) break;
    const auto& req = parser.get();
    if (boost::beast::websocket::is_upgrade(req) && req.target() == "/ws") {
      // Logged here because this branch does not pass through dispatch. req points into parser,
      // which stays alive in this frame until the live updates end.
      state->log.add(to_logged(req));
      co_await serve_live_updates(*state, stream, req);
      co_return;
    }
    const bool keep_alive = req.keep_alive();
    const bool head_only = req.method() == http::verb::head;

    Dispatched answer = dispatch(*state, to_logged(req));
    // The wait is a timer, not a sleep, so it holds up this connection alone and leaves the thread
    // free for others.
    if (answer.delay.count() > 0) {
      asio::steady_timer timer(co_await asio::this_coro::executor, answer.delay);
      co_await timer.async_wait(TOKEN);
    }
    if (!co_await write_reply(stream, answer.reply, head_only, keep_alive, state->stalled_replies))
      break;
  }
  // The peer may already have gone, so errors while closing carry no news and are dropped.
  boost::system::error_code ignored;
  boost::beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_both, ignored);
  boost::beast::get_lowest_layer(stream).socket().close(ignored);
}

asio::awaitable<void> accept_loop(std::shared_ptr<ServiceState> state, asio::ssl::context& tls,
                                  tcp::acceptor& acceptor) {
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(TOKEN);
    // A closed acceptor ends the loop. Other accept errors concern a single attempt, so the loop
    // goes on to the next one.
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
    if (ec) continue;
    // Loopback only: anything else is refused at once.
    boost::system::error_code peer_ec;
    const auto peer = socket.remote_endpoint(peer_ec);
    if (peer_ec || !peer.address().is_loopback()) continue;
    // Each connection on its own strand (the completions follow the coroutine's executor):
    // the live-update socket reads and writes at once.
    asio::co_spawn(asio::make_strand(acceptor.get_executor()),
                   serve_connection(state, tls, std::move(socket)), asio::detached);
  }
}

}  // namespace

struct Server::Impl {
  explicit Impl(Options options)
      : opts(std::move(options)),
        state(std::make_shared<ServiceState>(opts.object_cache_bytes)),
        tls(asio::ssl::context::tls_server) {
    // Without a given folder the certificate lives in a temporary one that the destructor removes.
    // A folder named by the caller is kept, so its certificate can serve the next start too.
    if (opts.state_dir.empty()) {
      opts.state_dir = make_temp_dir();
      own_state_dir = true;
    }
    identity = ensure_tls_identity(opts.state_dir);
    tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                    asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                    asio::ssl::context::no_tlsv1_1);
    // AES-128-GCM first: the cheapest strong suite, so that the stand-in's own TLS costs as
    // little as it can next to the client it serves.
    SSL_CTX_set_ciphersuites(tls.native_handle(),
                             "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:"
                             "TLS_CHACHA20_POLY1305_SHA256");
    // Without this option the client's order of preference would choose the suite, and the order
    // of the list above would not count.
    SSL_CTX_set_options(tls.native_handle(), SSL_OP_CIPHER_SERVER_PREFERENCE);
    tls.use_certificate_chain_file(identity.cert_file.string());
    tls.use_private_key_file(identity.key_file.string(), asio::ssl::context::pem);

    // A thread count of 0 becomes 1, both here and in the loop that starts the threads; otherwise
    // nothing would run the coroutines.
    io.emplace(static_cast<int>(std::max(1u, opts.threads)));
    acceptor.emplace(*io);
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), opts.port);
    boost::system::error_code ec;
    acceptor->open(endpoint.protocol(), ec);
    // Each step runs only while ec is clear, so the exception below reports the first failure.
    if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor->bind(endpoint, ec);
    if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      throw std::runtime_error("demo service cannot listen on 127.0.0.1:" +
                               std::to_string(opts.port) + ": " + ec.message());
    }
    bound_port = acceptor->local_endpoint().port();
    state->origin = "https://127.0.0.1:" + std::to_string(bound_port);

    // Queued before the threads start, because run() returns at once when the context has no work.
    asio::co_spawn(*io, accept_loop(state, tls, *acceptor), asio::detached);
    for (unsigned i = 0; i < std::max(1u, opts.threads); ++i) {
      threads.emplace_back([this] { io->run(); });
    }
  }

  ~Impl() {
    asio::post(*io, [this] {
      boost::system::error_code ignored;
      acceptor->close(ignored);
    });
    io->stop();
    // No handler may still be running when the acceptor and the context go. The acceptor goes
    // first because it depends on the context, and resetting the context must come before tls is
    // destroyed with the other members.
    for (auto& t : threads) t.join();
    acceptor.reset();
    io.reset();  // destroys the connections still open
    if (own_state_dir) {
      std::error_code ignored;
      std::filesystem::remove_all(opts.state_dir, ignored);
    }
  }

  // Declared ahead of state, whose initialiser reads object_cache_bytes from here after the
  // constructor's argument has been moved from.
  Options opts;
  bool own_state_dir = false;
  TlsIdentity identity;
  std::shared_ptr<ServiceState> state;
  asio::ssl::context tls;
  std::uint16_t bound_port = 0;
  // Optional, so that the context and the acceptor can be built in the constructor body and
  // destroyed at a chosen point in the destructor.
  std::optional<asio::io_context> io;
  std::optional<tcp::acceptor> acceptor;
  std::vector<std::thread> threads;
};

Server::Server() : Server(Options{}) {}
Server::Server(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}
// Defaulted here, where Impl is a complete type, as unique_ptr needs in order to delete it.
Server::~Server() = default;

std::string Server::origin() const { return impl_->state->origin; }
std::uint16_t Server::port() const { return impl_->bound_port; }
std::filesystem::path Server::ca_file() const { return impl_->identity.ca_file; }
std::filesystem::path Server::state_dir() const { return impl_->opts.state_dir; }

void Server::add_item(Item item) { impl_->state->catalog.add_item(std::move(item)); }
void Server::add_file(FileEntry entry) { impl_->state->catalog.add_file(std::move(entry)); }
void Server::add_pack(PackEntry pack) { add_pack_to(*impl_->state, std::move(pack)); }

// Returns a copy, so later catalog changes do not reach the caller. file_url goes through here and
// therefore throws the same out_of_range for an unknown file.
FileEntry Server::file(std::int64_t job_id, std::int64_t file_id) const {
  auto entry = impl_->state->catalog.file(job_id, file_id);
  if (!entry) {
    throw std::out_of_range("no file " + std::to_string(job_id) + "/" + std::to_string(file_id));
  }
  return *entry;
}

void Server::prepare_hop_file(std::int64_t job_id, std::int64_t file_id) {
  impl_->state->prepare_hop_file(job_id, file_id);
}

void Server::clear_catalog() {
  impl_->state->catalog.clear();
  impl_->state->file_marks.clear();
}
void Server::set_hop_available(bool available) { impl_->state->hop_available = available; }
void Server::accept_token(std::string token) { impl_->state->accept_token(std::move(token)); }
void Server::set_account(Account account) { impl_->state->set_account(std::move(account)); }
Account Server::account() const { return impl_->state->account(); }
std::string Server::issue_token() { return impl_->state->issue_token(); }
// load_update reads the files first; if it throws, the update published before stays in place.
void Server::set_update(const UpdateRelease& release) {
  impl_->state->set_update(load_update(release));
}
void Server::clear_update() { impl_->state->set_update(std::nullopt); }
std::string Server::control_token() const { return impl_->state->control_token; }
void Server::add_fault(Fault fault) { impl_->state->faults.add(std::move(fault)); }
void Server::clear_faults() { impl_->state->faults.clear(); }
std::vector<LoggedRequest> Server::requests() const { return impl_->state->log.all(); }
std::vector<LoggedRequest> Server::requests_to(std::string_view match) const {
  return impl_->state->log.matching(match);
}
void Server::clear_requests() { impl_->state->log.clear(); }
std::uint64_t Server::stalled_replies() const { return impl_->state->stalled_replies.load(); }

// Job 7, file 42 and index 3 give "/storage/hop/7/42/3".
std::string Server::chunk_object_path(std::int64_t job_id, std::int64_t file_id,
                                      std::uint64_t index) {
  return "/storage/hop/" + std::to_string(job_id) + "/" + std::to_string(file_id) + "/" +
         std::to_string(index);
}

std::string Server::file_url(std::int64_t job_id, std::int64_t file_id) const {
  return storage_url(*impl_->state, file(job_id, file_id));
}

}  // namespace demo_service
