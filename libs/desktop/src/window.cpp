/*
 * Forwards window calls to the application core on the main thread. A Window holds a weak
 * reference and a label, so it does not keep the application alive, and calls made after the core
 * is gone return an error.
 */
#include "desktop/window.hpp"

#include "app_core.hpp"
#include "desktop/app_handle.hpp"

namespace desktop {

std::optional<AppHandle> Window::app() const {
  auto core = core_.lock();
  if (!core) return std::nullopt;
  return AppHandle(std::move(core));
}

std::expected<void, std::string> Window::apply(WindowOp op) const {
  auto core = core_.lock();
  if (!core) return std::unexpected(std::string(detail::STOPPED));
  return core->call_on_main<void>([&]() -> std::expected<void, std::string> {
    // Looked up on the main thread at call time, since the window may have closed after this
    // handle was made.
    if (!core->find_window(label_) || core->backend() == nullptr)
      return std::unexpected("no window labelled \"" + label_ + "\"");
    return core->backend()->window_op(label_, op);
  });
}

std::expected<bool, std::string> Window::ask(WindowQuery query) const {
  auto core = core_.lock();
  if (!core) return std::unexpected(std::string(detail::STOPPED));
  return core->call_on_main<bool>([&]() -> std::expected<bool, std::string> {
    if (!core->find_window(label_) || core->backend() == nullptr)
      return std::unexpected("no window labelled \"" + label_ + "\"");
    return core->backend()->window_query(label_, query);
  });
}

}  // namespace desktop
