#include "command_table.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <desktop/args.hpp>
#include <desktop/channel.hpp>

#include "app_autostart.hpp"
#include "app_data.hpp"
#include "app_download_host.hpp"
#include "app_downloader/active_downloads.hpp"
#include "app_downloader/download_commands.hpp"
#include "app_downloader/download_file_status.hpp"
#include "app_updates.hpp"
#include "browser_links.hpp"
#include "command_arguments.hpp"
#include "runtime/runtime.hpp"

namespace kelvoran {
namespace {

using app_downloader::TauriDownloadId;
using app_downloader::TauriDownloadItem;
using desktop::AppHandle;
using desktop::arg_or_reject;
using desktop::CommandMessage;

// Sends a body's result: its value written as JSON (null for a body without one), or its error
// text as a JSON string.
template <class T>
void answer(const CommandMessage& msg, std::expected<T, std::string> result) {
  if (!result) {
    msg.responder.reject(std::move(result.error()));
    return;
  }
  if constexpr (std::is_void_v<T>) {
    msg.responder.resolve(nullptr);
  } else {
    msg.responder.resolve(desktop::Json(std::move(*result)));
  }
}

// A managed state that setup stores, or a refusal of the call when it was never stored.
template <class T>
T* state_or_reject(const CommandMessage& msg, std::string_view what) {
  T* state = msg.app.try_state<T>();
  if (state == nullptr) msg.responder.reject(std::string(what) + " is not set up");
  return state;
}

// Runs a body on the asynchronous runtime; `reply` answers from its result. A body that throws
// (a broken invariant) leaves the call unanswered, and the framework rejects it.
template <class T, class Reply>
void run_task(runtime::Task<T> body, Reply reply) {
  runtime::spawn(std::move(body), [reply = std::move(reply)](std::exception_ptr error, T result) mutable {
    if (!error) reply(std::move(result));
  });
}

// Each command below reads its parameters in its fixed order: framework-supplied ones (the
// application handle as `handle` or `app`, the managed `pendingUpdate`) and then the front end's
// arguments. The first argument that cannot be read rejects the call and nothing runs.

void api_url_command(CommandMessage& msg) {
  const AppHandle& handle = msg.app;
  msg.responder.resolve(api_url(handle));
}

void fetch_update_command(CommandMessage& msg) {
  const AppHandle& handle = msg.app;
  auto* pending_update = state_or_reject<PendingUpdate>(msg, "the pending update");
  if (!pending_update) return;
  run_task(fetch_update(handle, *pending_update), [responder = msg.responder](auto result) {
    if (!result) return responder.reject(result.error().text());
    responder.resolve(*result ? to_json(**result) : desktop::Json(nullptr));
  });
}

void install_update_command(CommandMessage& msg) {
  auto on_event = arg_or_reject<desktop::Channel>(msg, "onEvent");
  if (!on_event) return;
  auto* pending_update = state_or_reject<PendingUpdate>(msg, "the pending update");
  if (!pending_update) return;
  auto* downloads = state_or_reject<AppDownloads>(msg, "the downloads");
  if (!downloads) return;
  run_task(install_update(update_lock(*downloads), *pending_update, std::move(*on_event)),
           [responder = msg.responder](auto result) {
             if (!result) return responder.reject(result.error().text());
             responder.resolve(nullptr);
           });
}

// Kept unanswered until the program is replaced by its restart.
struct RestartingCall {
  desktop::Responder responder;
};

void restart_update_command(CommandMessage& msg) {
  const AppHandle& app = msg.app;
  auto* pending_update = state_or_reject<PendingUpdate>(msg, "the pending update");
  if (!pending_update) return;
  auto* downloads = state_or_reject<AppDownloads>(msg, "the downloads");
  if (!downloads) return;
  run_task(restart_update(update_lock(*downloads), app, *pending_update),
           [app, responder = msg.responder](auto result) {
             if (!result) return responder.reject(result.error().text());
             app.manage(RestartingCall{responder});
           });
}

void download_video_command(CommandMessage& msg) {
  auto item = arg_or_reject<TauriDownloadItem>(msg, "item");
  if (!item) return;
  auto download_path = arg_or_reject<std::string>(msg, "downloadPath");
  if (!download_path) return;
  auto* downloads = state_or_reject<AppDownloads>(msg, "the downloads");
  if (!downloads) return;
  // The answer keeps the context for as long as the command runs.
  auto context = downloads->context;
  run_task(app_downloader::download_video(*context, std::move(*item), std::move(*download_path)),
           [context, responder = msg.responder](auto result) {
             if (!result) return responder.reject(std::move(result.error()));
             responder.resolve(nullptr);
           });
}

void download_videos_command(CommandMessage& msg) {
  auto download_id = arg_or_reject<TauriDownloadId>(msg, "downloadId");
  if (!download_id) return;
  auto items = arg_or_reject<std::vector<TauriDownloadItem>>(msg, "items");
  if (!items) return;
  auto total_files_size = arg_or_reject<std::int64_t>(msg, "totalFilesSize");
  if (!total_files_size) return;
  auto download_path = arg_or_reject<std::string>(msg, "downloadPath");
  if (!download_path) return;
  auto hop_session = arg_or_reject<std::optional<std::string>>(msg, "hopSession");
  if (!hop_session) return;
  auto* downloads = state_or_reject<AppDownloads>(msg, "the downloads");
  if (!downloads) return;
  auto context = downloads->context;
  run_task(app_downloader::download_videos(*context, std::move(*download_id), std::move(*items),
                                           *total_files_size, std::move(*download_path),
                                           std::move(*hop_session), api_url(msg.app)),
           [context, responder = msg.responder](auto result) {
             if (!result) return responder.reject(std::move(result.error()));
             responder.resolve(nullptr);
           });
}

void cancel_download_command(CommandMessage& msg) {
  auto download_id = arg_or_reject<TauriDownloadId>(msg, "downloadId");
  if (!download_id) return;
  auto* downloads = state_or_reject<AppDownloads>(msg, "the downloads");
  if (!downloads) return;
  auto context = downloads->context;
  run_task(app_downloader::cancel_download(*context, std::move(*download_id)),
           [context, responder = msg.responder](bool had_entry) { responder.resolve(had_entry); });
}

void app_autostart_set_command(CommandMessage& msg) {
  const AppHandle& app = msg.app;
  auto on = arg_or_reject<bool>(msg, "on");
  if (!on) return;
  if (!state_or_reject<AppAutostart>(msg, "start at login")) return;
  auto state = app_autostart_set(app, *on);
  if (!state) return msg.responder.reject(std::move(state.error()));
  msg.responder.resolve(to_json(*state));
}

void app_autostart_read_command(CommandMessage& msg) {
  const AppHandle& app = msg.app;
  if (!state_or_reject<AppAutostart>(msg, "start at login")) return;
  msg.responder.resolve(to_json(app_autostart_read(app)));
}

void open_hub_in_browser_command(CommandMessage& msg) {
  const AppHandle& app = msg.app;
  run_task(open_hub_in_browser(app), [responder = msg.responder](auto result) {
    if (!result) return responder.reject(std::move(result.error()));
    responder.resolve(nullptr);
  });
}

void download_file_status_command(CommandMessage& msg) {
  auto path = arg_or_reject<std::string>(msg, "path");
  if (!path) return;
  auto status = app_downloader::download_file_status(*path);
  if (!status) return msg.responder.reject(std::move(status.error()));
  msg.responder.resolve(desktop::Json(app_downloader::to_json(*status)));
}

// At once: runs on the main thread and answers before the dispatcher returns; these touch only
// memory, one file's metadata or the start-at-login entry. Task: runs on the asynchronous
// runtime and answers when it ends.
enum class Runs { AtOnce, Task };

struct Command {
  std::string_view name;
  Runs runs;
  void (*run)(CommandMessage&);
};

constexpr std::array<Command, 11> COMMANDS{{
    {"api_url", Runs::AtOnce, api_url_command},
    {"fetch_update", Runs::Task, fetch_update_command},
    {"install_update", Runs::Task, install_update_command},
    {"restart_update", Runs::Task, restart_update_command},
    {"download_video", Runs::Task, download_video_command},
    {"download_videos", Runs::Task, download_videos_command},
    {"cancel_download", Runs::Task, cancel_download_command},
    {"app_autostart_set", Runs::AtOnce, app_autostart_set_command},
    {"app_autostart_read", Runs::AtOnce, app_autostart_read_command},
    {"open_hub_in_browser", Runs::Task, open_hub_in_browser_command},
    {"download_file_status", Runs::AtOnce, download_file_status_command},
}};

}  // namespace

std::string api_url(const AppHandle& handle) { return handle.state<AppData>().api_base_url; }

bool invoke_handler(CommandMessage& msg) {
  // Whole name, exact bytes: "API_URL" is not "api_url".
  const auto* command = std::ranges::find(COMMANDS, std::string_view(msg.name), &Command::name);
  if (command == COMMANDS.end()) return false;
  if (command->runs == Runs::AtOnce) {
    command->run(msg);
    return true;
  }
  msg.app.spawn_task([run = command->run, task_msg = msg]() mutable { run(task_msg); });
  return true;
}

}  // namespace kelvoran
