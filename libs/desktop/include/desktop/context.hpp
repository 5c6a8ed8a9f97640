#pragma once
// The application context: everything the framework needs to know about the application before
// its first window opens. The application fills it once at start-up; the framework reads it,
// unchanged, for the life of the process.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/tray.hpp"

namespace desktop {

using Json = nlohmann::ordered_json;

// A server certificate that the web view accepts for one host although the system store does
// not vouch for it: test builds talking to a local service with a CA of their own. It is
// accepted only when it verifies against `ca_file` for `host`.
struct AllowedServerCertificate {
  std::string host;
  std::string certificate_file;  // PEM
  std::string ca_file;           // PEM
};

struct Config {
  std::string product_name;
  // Reverse-domain name; names the local data folder (where the web view keeps its storage).
  std::string identifier;
  // Content security policy for pages; none when empty.
  std::optional<std::string> content_security_policy;
  // Per-plugin configuration objects, keyed by plugin name ("updater": {...}).
  std::map<std::string, Json> plugins;
  // Honour "--automation" (WebDriver control of the web view). Only test builds set it.
  bool automation_allowed = false;
  // Certificates the web view's own connections (WebSockets) accept; only test builds set any.
  std::vector<AllowedServerCertificate> allowed_server_certificates;
};

struct PackageInfo {
  std::string name;
  std::string version;  // semantic version text, e.g. "0.2.0"
  std::string authors;
  std::string description;
  std::string package_name;
};

// Where a calling page comes from: the embedded assets, or a remote URL.
enum class ExecutionContext { local, remote };

struct PermissionEntry {
  ExecutionContext context = ExecutionContext::local;
  std::vector<std::string> remote_urls;      // URL patterns, for remote entries
  std::vector<std::string> window_patterns;  // labels; "*" matches any run of characters
  std::vector<std::string> webview_patterns;
  std::optional<std::uint64_t> scope_id;     // key into PermissionTable::command_scopes
};

struct ScopeRecord {
  std::vector<Json> allow;
  std::vector<Json> deny;
  friend bool operator==(const ScopeRecord&, const ScopeRecord&) = default;
};

// The resolved permissions: which "plugin:<name>|<command>" keys may be called, by which windows,
// from which pages, with which scopes. Computed when the application is built; constant.
struct PermissionTable {
  std::map<std::string, std::vector<PermissionEntry>> allowed;
  std::map<std::string, std::vector<PermissionEntry>> denied;
  std::map<std::uint64_t, ScopeRecord> command_scopes;
  std::map<std::string, ScopeRecord> global_scopes;  // plugin name -> scope of all its commands
  // Windows whose local pages may call the application's own (non-plugin) commands. Pages from
  // any other origin, or in any other window, can call none of them.
  std::vector<std::string> app_command_windows{"main"};
};

// The embedded front end: request path ("/index.html", "/assets/x.js") -> the file's bytes as
// one Brotli stream. The bytes are usually static data of the executable.
struct AssetTable {
  std::map<std::string, std::span<const std::uint8_t>, std::less<>> files;
  // "'sha256-…'" sources of the JavaScript modules, sorted; used only with a security policy.
  std::vector<std::string> script_hashes;
};

struct Context {
  Config config;
  PackageInfo package;
  std::optional<RgbaImage> default_window_icon;
  PermissionTable permissions;
  AssetTable assets;
};

}  // namespace desktop
