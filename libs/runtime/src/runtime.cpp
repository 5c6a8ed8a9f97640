#include "runtime/runtime.hpp"

#include <algorithm>
#include <cstdlib>

#include <openssl/ssl.h>

namespace runtime {
namespace {

unsigned default_workers(unsigned requested) {
  if (requested != 0) return requested;
  return std::max(2u, std::thread::hardware_concurrency());
}

unsigned default_network_threads(unsigned requested) {
  if (requested != 0) return requested;
  return std::clamp(std::thread::hardware_concurrency() / 2, 2u, 8u);
}

}  // namespace

struct Runtime::NetworkThread {
  boost::asio::io_context io{1};
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work{
      boost::asio::make_work_guard(io)};
  std::thread thread{[this] { io.run(); }};
};

Runtime::Runtime(unsigned worker_threads, unsigned blocking_threads, unsigned network_threads)
    : io_(static_cast<int>(default_workers(worker_threads))),
      work_(boost::asio::make_work_guard(io_)),
      blocking_(blocking_threads == 0 ? 8 : blocking_threads) {
  const unsigned count = default_workers(worker_threads);
  workers_.reserve(count);
  for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { io_.run(); });
  const unsigned network_count = default_network_threads(network_threads);
  for (unsigned i = 0; i < network_count; ++i) network_.push_back(std::make_unique<NetworkThread>());
}

Runtime::~Runtime() { halt(); }

void Runtime::halt() noexcept {
  work_.reset();
  io_.stop();
  blocking_.stop();
  // A pool job ends its current step and the pool takes no further one. The process may be
  // leaving from one of these threads, which then cannot wait for itself.
  if (!blocking_.get_executor().running_in_this_thread()) blocking_.join();
  for (auto& network : network_) {
    network->work.reset();
    network->io.stop();
  }
  const auto self = std::this_thread::get_id();
  for (auto& worker : workers_)
    if (worker.joinable() && worker.get_id() != self) worker.join();
  for (auto& network : network_)
    if (network->thread.joinable() && network->thread.get_id() != self) network->thread.join();
}

Runtime& Runtime::global() {
  // Never destroyed: tasks may still be running while static objects go away at exit. Its
  // worker threads are halted at exit before the TLS library cleans up, so that work ending on
  // them (an abandoned transfer closing its connections) never races that cleanup. The TLS
  // library registers its own exit handler when first initialised; initialising it here first
  // puts ours after it, and exit handlers run in reverse order.
  static Runtime* instance = [] {
    OPENSSL_init_ssl(0, nullptr);
    auto* runtime = new Runtime();
    std::atexit([] { global().halt(); });
    return runtime;
  }();
  return *instance;
}

boost::asio::any_io_executor Runtime::make_strand() {
  return boost::asio::make_strand(io_.get_executor());
}

boost::asio::any_io_executor Runtime::make_network_strand() {
  const std::size_t n = next_network_.fetch_add(1, std::memory_order_relaxed) % network_.size();
  return boost::asio::make_strand(network_[n]->io.get_executor());
}

}  // namespace runtime
