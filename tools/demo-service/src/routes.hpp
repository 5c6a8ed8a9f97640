// The stand-in's routes. Each answers one request; the dispatcher has already logged it,
// applied the canned fault answers and checked the bearer token where one is needed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "reply.hpp"
#include "service_state.hpp"

namespace demo_service {

using Route = Reply (*)(ServiceState&, const LoggedRequest&, const Fault*);

// HOP: availability, start (links with "hop:" tokens), chunk grants, chunk objects.
Reply hop_available_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply hop_start_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply hop_chunk_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply hop_object_route(ServiceState&, const LoggedRequest&, const Fault*);

// Direct storage: item links, single-file link, the file itself, redirect chains.
Reply links_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply single_file_link_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply direct_file_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply redirect_route(ServiceState&, const LoggedRequest&, const Fault*);

// Sign-in, account, live-update address, dashboard lists.
Reply sign_in_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply usage_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply badges_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply config_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply jobs_list_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply job_show_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply job_categories_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply movie_categories_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply movie_studios_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply job_archive_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply job_restore_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply job_restore_batch_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply job_restart_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply plex_orders_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply empty_list_route(ServiceState&, const LoggedRequest&, const Fault*);

// An item's file list and the actions on its files.
Reply job_files_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply job_file_delete_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply job_file_rename_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply job_file_select_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply job_files_select_all_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply job_unzip_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply job_unzip_all_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply job_pdf_all_route(ServiceState&, const LoggedRequest&, const Fault*);

// Upscale packs, their comparisons, Hub conversations, balance, preferences, screenshots.
Reply pack_list_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply pack_files_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply pack_subscribe_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply pack_unsubscribe_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply pack_archive_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply pack_wishlist_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply compare_frames_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply hub_conversations_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply balance_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply notification_preferences_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply screenshot_view_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply screenshot_list_route(ServiceState&, const LoggedRequest&, const Fault*);
// "/_control/packs/...": wants the control token; pushes screenshot progress and frames.
Reply pack_control_route(ServiceState&, const LoggedRequest&);

// The update feed and its package.
Reply update_feed_route(ServiceState&, const LoggedRequest&, const Fault*);
Reply update_package_route(ServiceState&, const LoggedRequest&, const Fault*);
// Reads the package and signature files; throws std::runtime_error when it cannot.
PublishedUpdate load_update(const UpdateRelease& release);

// Test control under "/_control/": not logged, no faults, wants the control token.
Reply control_route(ServiceState&, const LoggedRequest&);

// Helpers shared by the routes.
std::vector<std::string_view> path_segments(std::string_view path);
std::optional<std::int64_t> parse_i64(std::string_view text);
std::optional<std::uint64_t> parse_u64(std::string_view text);
// An integer member given as a JSON number or as a decimal text.
std::optional<std::int64_t> json_i64(const nlohmann::json& object, const char* name);
// The request body as a JSON object (an empty body counts as {}), or nullopt.
std::optional<nlohmann::json> json_body(const LoggedRequest& request);
// {"status": true, "data": [file records], "total_files_size": sum}
nlohmann::json links_answer(const std::vector<std::pair<FileEntry, std::string>>& files);
// Where a direct file is fetched: "/api/jobs/..." relative or absolute, through redirects.
std::string direct_link(const ServiceState& state, const FileEntry& entry);
std::string storage_url(const ServiceState& state, const FileEntry& entry);

}  // namespace demo_service
