#pragma once
// The answer to one front-end call, and the responder that sends it exactly once.

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace desktop {

using Json = nlohmann::ordered_json;

struct Reply {
  bool ok = true;
  Json value;  // the result, or (ok == false) the error, as a JSON string for error texts

  static Reply success(Json value) { return {true, std::move(value)}; }
  static Reply error(std::string text) { return {false, Json(std::move(text))}; }
};

// Answers one call once; later answers are dropped. Copies share the call, and any copy may
// answer from any thread: the framework delivers the answer on the main thread. A call whose
// last copy goes away unanswered is rejected, so that the page never waits forever.
class Responder {
 public:
  Responder() = default;
  Responder(std::string command, std::function<void(Reply)> sink);

  void resolve(Json value = nullptr) const { respond(Reply::success(std::move(value))); }
  void reject(std::string error) const { respond(Reply::error(std::move(error))); }
  void respond(Reply reply) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace desktop
