/*
 * Shows desktop notifications from a worker thread, so that show only queues a title and body and
 * does not wait for the bus. The worker takes the entries in order and passes them to libnotify.
 * Notifier and worker share the queue, whose fields are guarded by its mutex, and it lives until
 * both have let go. Destruction discards what is still waiting and tells the worker to stop.
 */
#include "desktop/gtk/libnotify_notifier.hpp"

#include <libnotify/notify.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace desktop {
namespace {

struct Queue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::pair<std::string, std::string>> pending;
  bool stopping = false;
};

void show_one(const std::string& title, const std::string& body, const std::string& icon) {
  NotifyNotification* n =
      notify_notification_new(title.c_str(), body.c_str(), icon.empty() ? nullptr : icon.c_str());
  GError* err = nullptr;
  if (!notify_notification_show(n, &err)) g_clear_error(&err);  // dropped by design
  g_object_unref(n);
}

void run_worker(const std::shared_ptr<Queue>& queue, const std::string& app_name, const std::string& icon) {
  // libnotify's bus proxy delivers its signals to the context current when it is created; a
  // context of this thread keeps them off the main thread.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  // If libnotify cannot start, the worker still empties the queue without showing anything, so
  // entries do not pile up.
  bool ready = notify_is_initted() || notify_init(app_name.c_str());
  for (;;) {
    std::pair<std::string, std::string> next;
    {
      std::unique_lock lock(queue->mutex);
      // The predicate covers spurious wake-ups and a notify sent before the wait began.
      queue->wake.wait(lock, [&] { return queue->stopping || !queue->pending.empty(); });
      if (queue->stopping) break;
      next = std::move(queue->pending.front());
      queue->pending.pop_front();
    }
    // The lock is already released here, so a slow bus holds up neither show nor the destructor.
    if (ready) show_one(next.first, next.second, icon);
    // No main loop runs this thread's context, so what is waiting on it is handled here, without
    // blocking.
    while (g_main_context_iteration(context, FALSE)) {
    }
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

class LibnotifyNotifier final : public Notifier {
 public:
  LibnotifyNotifier(std::string app_name, std::string icon) : queue_(std::make_shared<Queue>()) {
    // Captures the queue and the texts but not this, because the detached thread may outlive the
    // notifier.
    worker_ = std::thread([queue = queue_, app_name = std::move(app_name), icon = std::move(icon)] {
      run_worker(queue, app_name, icon);
    });
  }

  ~LibnotifyNotifier() override {
    {
      std::lock_guard lock(queue_->mutex);
      queue_->stopping = true;
      queue_->pending.clear();
    }
    queue_->wake.notify_all();
    // A show stuck on the bus must not hold up the caller; the worker owns what it uses.
    worker_.detach();
  }

  void show(std::string title, std::string body) override {
    {
      std::lock_guard lock(queue_->mutex);
      if (queue_->stopping) return;
      queue_->pending.emplace_back(std::move(title), std::move(body));
    }
    queue_->wake.notify_one();
  }

 private:
  std::shared_ptr<Queue> queue_;
  std::thread worker_;
};

}  // namespace

std::unique_ptr<Notifier> create_libnotify_notifier(std::string app_name, std::string icon) {
  return std::make_unique<LibnotifyNotifier>(std::move(app_name), std::move(icon));
}

}  // namespace desktop
