// Sign-in by PIN, the account figures, badges, the live-update address and the few dashboard
// lists that the desktop routes read first.
#include "routes.hpp"

namespace demo_service {
namespace {

constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
constexpr std::int64_t PAGE_SIZE = 20;

nlohmann::json item_record(const ServiceState& state, const Item& item) {
  std::uint64_t size = 0;
  const auto files = state.catalog.files_of(item.id);
  for (const auto& f : files) size += f.size;
  nlohmann::json record{{"id", item.id},           {"title", item.title},
                        {"status", "completed"},   {"type", "upload"},
                        {"job_type", "upload"},    {"status_enum", "completed"},
                        {"is_completed", true},    {"is_moved_to_plex", false},
                        {"files_count", files.size()}, {"size", size},
                        {"is_in_archive", false},  {"created_at", "2026-12-01T10:00:00Z"}};
  record.update(item.extra);
  return record;
}

}  // namespace

Reply sign_in_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const auto body = json_body(request);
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

Reply jobs_list_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const auto body = json_body(request);
  std::int64_t page = 1;
  if (body) page = std::max<std::int64_t>(1, json_i64(*body, "page").value_or(1));
  const auto items = state.catalog.items();
  const auto total = static_cast<std::int64_t>(items.size());
  const std::int64_t pages = std::max<std::int64_t>(1, (total + PAGE_SIZE - 1) / PAGE_SIZE);
  nlohmann::json data = nlohmann::json::array();
  for (std::int64_t i = (page - 1) * PAGE_SIZE; i < std::min(total, page * PAGE_SIZE); ++i) {
    data.push_back(item_record(state, items[static_cast<std::size_t>(i)]));
  }
  const std::int64_t from = data.empty() ? 0 : (page - 1) * PAGE_SIZE + 1;
  return json_reply(
      200, {{"status", true},
            {"data", data},
            {"pagination",
             {{"from", from},
              {"to", from == 0 ? 0 : from + static_cast<std::int64_t>(data.size()) - 1},
              {"total", total},
              {"current_page", page},
              {"total_pages", pages},
              {"previous_page", page > 1 ? nlohmann::json(page - 1) : nlohmann::json()},
              {"next_page", page < pages ? nlohmann::json(page + 1) : nlohmann::json()}}},
            {"job_status_counts", nlohmann::json::object()},
            {"plex_transfer_status_counts", nlohmann::json::object()},
            {"plex_storage_transfer_status_counts", nlohmann::json::object()}});
}

Reply job_show_route(ServiceState& state, const LoggedRequest& request, const Fault*) {
  const auto body = json_body(request);
  const auto id = body ? json_i64(*body, "id") : std::nullopt;
  const auto item = id ? state.catalog.item(*id) : std::nullopt;
  return json_reply(200, {{"status", true},
                          {"data", item ? item_record(state, *item) : nlohmann::json()}});
}

Reply empty_list_route(ServiceState&, const LoggedRequest&, const Fault*) {
  return json_reply(200, {{"status", true}, {"data", nlohmann::json::array()}});
}

}  // namespace demo_service
