// From a request to its answer: log it, take its fault, check the bearer token, route it and
// apply the body faults.
#pragma once

#include <chrono>

#include "reply.hpp"
#include "service_state.hpp"

namespace demo_service {

struct Dispatched {
  Reply reply;
  std::chrono::milliseconds delay{0};
};

Dispatched dispatch(ServiceState& state, const LoggedRequest& request);

}  // namespace demo_service
