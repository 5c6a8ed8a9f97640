// Sign-in by PIN, the account figures, badges, the live-update address and the empty lists
// of features the stand-in does not have.
#include "routes.hpp"

namespace demo_service {
namespace {

// The 64-bit type keeps products such as 100 * GiB (107374182400) from overflowing 32 bits.
constexpr std::uint64_t GiB = std::uint64_t{1} << 30;

}  // namespace

Reply sign_in_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const auto body = json_body(request);
  // Stays empty when the body is not readable JSON, has no pin, or holds one of another type; the
  // check below refuses an empty PIN even if the account's own is empty. A number is compared by
  // its decimal text, so 123456 matches "123456".
  std::string pin;
  if (body && body->contains("pin")) {
    const auto& value = (*body)["pin"];
    if (value.is_string()) pin = value.get<std::string>();
    if (value.is_number_integer()) pin = std::to_string(value.get<std::int64_t>());
  }
  if (pin.empty() || pin != state.account().pin) {
    return error_reply(422, "The PIN is wrong, expired or already used.");
  }
  return json_reply(200, {{"status", true}, {"jwt", state.issue_token()}});
}

Reply usage_route(ServiceState& state, const LoggedRequest&, const Fault*) {
  const Account who = state.account();
  // The percent in the answer is written by hand: 3 of 100 GiB gives 3, so change them together.
  const std::uint64_t used = 3 * GiB;
  const std::uint64_t total = 100 * GiB;
  nlohmann::json data{
      {"disk",
       {{"user", {{"id", who.user_id}, {"name", who.name}, {"email", who.email},
                  {"jobs_archive_total", 0}}},
        {"used", used},
        {"total", total},
        {"percent", 3},
        {"used_archive", 0},
        {"total_archive", 20 * GiB},
        {"percent_archive", 0}}},
      {"plan", {{"name", "Demo"}, {"upload_cap", 50 * GiB}, {"upload_used", 0}}}};
  // Merges top-level keys only: a usage with its own "disk" replaces that whole object, and "plan"
  // stays as built here.
  data.update(who.usage);
  return json_reply(200, {{"status", true}, {"data", data}});
}

Reply badges_route(ServiceState&, const LoggedRequest&, const Fault*) {
  return json_reply(200, {{"status", true}, {"notifications", nlohmann::json::array()}});
}

Reply config_route(ServiceState& state, const LoggedRequest&, const Fault*) {
  std::string ws = state.origin;
  ws.replace(0, 5, "wss");  // https -> wss
  return json_reply(200, {{"ws", ws + "/ws"}});
}

Reply empty_list_route(ServiceState&, const LoggedRequest&, const Fault*) {
  return json_reply(200, {{"status", true}, {"data", nlohmann::json::array()}});
}

}  // namespace demo_service
