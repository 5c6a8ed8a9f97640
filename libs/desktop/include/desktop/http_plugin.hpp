#pragma once

// "plugin:http|…": the front end's HTTP requests (see http_bridge.hpp), each URL checked
// against the scope that the permission check hands over with the call.
//
//   fetch            {clientConfig}  -> rid
//   fetch_send       {rid}           -> {status, statusText, url, headers: [[name, value]], rid}
//   fetch_read_body  {rid}           -> [bytes..., flag]   flag 1: end of body, 0: more follows
//   fetch_cancel     {rid}           -> null
//   fetch_cancel_body {rid}          -> null

#include <memory>
#include <string>

#include "desktop/http_bridge.hpp"
#include "desktop/plugin.hpp"

namespace desktop {

class HttpPlugin : public Plugin {
 public:
  // `extra_ca_file`: a PEM file trusted beside the system store; empty for none.
  explicit HttpPlugin(std::string extra_ca_file = {});

  std::string name() const override { return "http"; }
  std::expected<void, std::string> initialize(const AppHandle& app) override;
  bool handle(const std::string& command, CommandMessage& msg) override;

 private:
  std::string extra_ca_file_;
  std::shared_ptr<HttpBridge> bridge_;
};

// The command's scope and the plugin's global scope as one URL scope; none admits nothing.
std::expected<UrlScope, std::string> url_scope_of(const std::optional<ScopeRecord>& scope,
                                                  const std::optional<ScopeRecord>& global_scope);

}  // namespace desktop
