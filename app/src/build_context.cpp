#include "build_context.hpp"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include <app_config/app_icons.hpp>
#include <app_config/command_permissions.hpp>
#include <boost/url/parse.hpp>
#include <kelvoran/build_settings.hpp>

namespace kelvoran {
namespace {

// Test and demo builds talk to the local service stand-in, whose server certificate lies next
// to its CA. The web view's own connections (the live-update WebSocket) do not go through the
// HTTP bridge that trusts that CA, so the web view is told to accept that one certificate
// for the API host, once it verifies against the CA.
std::vector<desktop::AllowedServerCertificate> stand_in_certificates() {
  if (!build::TEST_BUILD || build::EXTRA_CA_FILE.empty()) return {};
  const auto origin = boost::urls::parse_absolute_uri(build::API_ORIGIN);
  if (!origin) return {};
  const std::filesystem::path ca_file(build::EXTRA_CA_FILE);
  return {{.host = std::string(origin->host()),
           .certificate_file = (ca_file.parent_path() / "server.pem").string(),
           .ca_file = ca_file.string()}};
}

desktop::Config configuration() {
  desktop::Config config;
  config.product_name = std::string(config::PRODUCT_NAME);
  config.identifier = std::string(config::identifier());
  // No content security policy, in release and development builds alike.
  config.content_security_policy = std::nullopt;
  config.plugins.emplace("updater", config::updater_settings());
  config.automation_allowed = build::TEST_BUILD;
  config.allowed_server_certificates = stand_in_certificates();
  return config;
}

desktop::PackageInfo package(std::string_view version_text) {
  // Parsed so that a malformed version stops start-up instead of reaching the updater.
  config::parse_version(version_text);
  const auto& info = config::package_info();
  return {.name = std::string(info.name),
          .version = std::string(version_text),
          .authors = std::string(info.authors),
          .description = std::string(info.description),
          .package_name = std::string(info.package_name)};
}

std::optional<desktop::RgbaImage> window_icon() {
  auto icon = config::default_window_icon();
  if (icon.pixels.size() != std::size_t{icon.width} * icon.height * 4) return std::nullopt;
  return desktop::RgbaImage{.width = icon.width,
                            .height = icon.height,
                            .pixels = {icon.pixels.begin(), icon.pixels.end()}};
}

std::vector<desktop::Json> scope_entries(const std::vector<nlohmann::json>& entries) {
  return {entries.begin(), entries.end()};
}

desktop::ScopeRecord scope(const config::ScopeRecord& record) {
  return {.allow = scope_entries(record.allow), .deny = scope_entries(record.deny)};
}

std::vector<desktop::PermissionEntry> entries(const std::vector<config::ResolvedCommand>& resolved) {
  std::vector<desktop::PermissionEntry> out;
  for (const auto& entry : resolved) {
    out.push_back({.context = entry.context == config::ExecutionContext::Local
                                  ? desktop::ExecutionContext::local
                                  : desktop::ExecutionContext::remote,
                   .remote_urls = {},
                   .window_patterns = entry.windows,
                   .webview_patterns = entry.webviews,
                   .scope_id = entry.scope_id});
  }
  return out;
}

desktop::PermissionTable permissions() {
  const auto& resolved = config::resolved_permissions();
  desktop::PermissionTable table;
  for (const auto& [key, list] : resolved.allowed) table.allowed.emplace(key, entries(list));
  for (const auto& [key, list] : resolved.denied) table.denied.emplace(key, entries(list));
  for (const auto& [id, record] : resolved.command_scopes) table.command_scopes.emplace(id, scope(record));
  for (const auto& [plugin, record] : resolved.global_scopes)
    table.global_scopes.emplace(plugin, scope(record));
  table.app_command_windows = {std::string(config::MAIN_WINDOW_LABEL)};
  return table;
}

desktop::AssetTable asset_provider(const config::AssetTable& assets) {
  desktop::AssetTable table;
  for (const auto& entry : assets.entries())
    table.files.emplace(std::string(entry.key), assets.stored_bytes(entry));
  for (auto hash : assets.script_hashes()) table.script_hashes.emplace_back(hash);
  return table;
}

}  // namespace

desktop::Context build_context(const config::AssetTable& assets, const ContextConstants& constants) {
  // Only development builds load the page from here, but the address must be sound in all.
  if (!boost::urls::parse_absolute_uri(constants.development_url))
    throw std::invalid_argument("malformed development URL " + std::string(constants.development_url));
  desktop::Context context;
  context.config = configuration();
  context.package = package(constants.version_text);
  context.default_window_icon = window_icon();
  context.permissions = permissions();
  context.assets = asset_provider(assets);
  return context;
}

}  // namespace kelvoran
