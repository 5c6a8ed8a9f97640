#include "runtime/runtime.hpp"

#include <algorithm>

namespace runtime {
namespace {

unsigned default_workers(unsigned requested) {
  if (requested != 0) return requested;
  return std::max(2u, std::thread::hardware_concurrency());
}

}  // namespace

Runtime::Runtime(unsigned worker_threads, unsigned blocking_threads)
    : io_(static_cast<int>(default_workers(worker_threads))),
      work_(boost::asio::make_work_guard(io_)),
      blocking_(blocking_threads == 0 ? 8 : blocking_threads) {
  const unsigned count = default_workers(worker_threads);
  workers_.reserve(count);
  for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { io_.run(); });
}

Runtime::~Runtime() {
  blocking_.stop();
  blocking_.join();
  work_.reset();
  io_.stop();
  for (auto& worker : workers_) worker.join();
}

Runtime& Runtime::global() {
  // Never destroyed: tasks may still be running while static objects go away at exit.
  static Runtime* instance = new Runtime();
  return *instance;
}

boost::asio::any_io_executor Runtime::make_strand() {
  return boost::asio::make_strand(io_.get_executor());
}

}  // namespace runtime
