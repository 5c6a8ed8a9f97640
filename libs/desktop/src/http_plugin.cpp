/*
 * Turns a page's HTTP commands into calls on a bridge object and answers through the message's
 * responder. `initialize` creates the bridge and has to succeed before `handle` is used, because
 * every recognised command ends up there. A page starts with `fetch`, which resolves to a request
 * id, and passes that id as `rid` to the other commands. Sending and reading run as spawned tasks
 * that answer later, while the cancel commands answer at once.
 */
#include "desktop/http_plugin.hpp"

#include <utility>

#include "desktop/args.hpp"
#include "runtime/runtime.hpp"

namespace desktop {

// Both records feed the same two lists, so a deny entry counts no matter which record it came
// from. An absent record adds nothing; with both absent, the scope is built from two empty arrays.
std::expected<UrlScope, std::string> url_scope_of(const std::optional<ScopeRecord>& scope,
                                                  const std::optional<ScopeRecord>& global_scope) {
  Json allow = Json::array();
  Json deny = Json::array();
  for (const auto* record : {&scope, &global_scope}) {
    if (!*record) continue;
    for (const auto& entry : (*record)->allow) allow.push_back(entry);
    for (const auto& entry : (*record)->deny) deny.push_back(entry);
  }
  return UrlScope::from_json(allow, deny);
}

HttpPlugin::HttpPlugin(std::string extra_ca_file) : extra_ca_file_(std::move(extra_ca_file)) {}

std::expected<void, std::string> HttpPlugin::initialize(const AppHandle&) {
  auto bridge = HttpBridge::create(extra_ca_file_);
  if (!bridge) return std::unexpected("the HTTP client could not be set up: " + bridge.error());
  bridge_ = std::move(*bridge);
  return {};
}

// True means the command name was recognised, even if the call was rejected. False is kept for
// unknown names, and the responder is then left untouched.
bool HttpPlugin::handle(const std::string& command, CommandMessage& msg) {
  if (command == "fetch") {
    auto config_json = arg_or_reject<Json>(msg, "clientConfig");
    if (!config_json) return true;
    auto config = parse_fetch_config(*config_json);
    if (!config) {
      msg.responder.reject(invalid_args_error("clientConfig", msg.name, config.error()));
      return true;
    }
    auto scope = url_scope_of(msg.scope, msg.global_scope);
    if (!scope) {
      msg.responder.reject(scope.error());
      return true;
    }
    auto rid = bridge_->fetch(std::move(*config), *scope);
    if (!rid) {
      msg.responder.reject(rid.error());
      return true;
    }
    msg.responder.resolve(*rid);
    return true;
  }

  bool send = command == "fetch_send";
  bool read = command == "fetch_read_body";
  bool cancel = command == "fetch_cancel";
  bool cancel_body = command == "fetch_cancel_body";
  if (!send && !read && !cancel && !cancel_body) return false;
  auto rid = arg_or_reject<RequestId>(msg, "rid");
  if (!rid) return true;

  if (cancel || cancel_body) {
    cancel ? bridge_->fetch_cancel(*rid) : bridge_->fetch_cancel_body(*rid);
    msg.responder.resolve(nullptr);
    return true;
  }
  // The callbacks run after this function may have returned, so they hold their own copy of the
  // responder instead of a reference into `msg`.
  Responder responder = msg.responder;
  if (send) {
    runtime::spawn(bridge_->fetch_send(*rid),
                   [responder](std::exception_ptr error, std::expected<FetchResponse, std::string> head) {
                     // Whatever exception ended the task, the page sees the cancellation text;
                     // ordinary failures arrive through `head` with their own message.
                     if (error) return responder.reject(std::string(REQUEST_CANCELLED));
                     if (!head) return responder.reject(std::move(head.error()));
                     responder.resolve(to_json(*head));
                   });
    return true;
  }
  runtime::spawn(bridge_->fetch_read_body(*rid),
                 [responder](std::exception_ptr error, std::expected<std::vector<std::uint8_t>, std::string> piece) {
                   if (error) return responder.reject(std::string(REQUEST_CANCELLED));
                   if (!piece) return responder.reject(std::move(piece.error()));
                   responder.resolve(Json::binary(std::move(*piece)));
                 });
  return true;
}

}  // namespace desktop
