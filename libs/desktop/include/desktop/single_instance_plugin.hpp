#pragma once

// One running instance per user. Registered on the application, the first start keeps a
// listener (see single_instance.hpp) and runs `on_second_start` on the main thread whenever the
// program is started again; a later start hands over to it and ends with status 0.

#include <functional>
#include <memory>
#include <string>

#include "desktop/plugin.hpp"
#include "desktop/single_instance.hpp"

namespace desktop {

class SingleInstancePlugin : public Plugin {
 public:
  using OnSecondStart = std::function<void(const AppHandle&)>;
  // What a start that handed over does; the default ends the process with status 0 at once.
  using OnHandedOver = std::function<void()>;

  explicit SingleInstancePlugin(OnSecondStart on_second_start, OnHandedOver on_handed_over = {});

  std::string name() const override { return "single-instance"; }
  // Becomes the first instance, or hands over. Fails when the socket's folder is unusable.
  std::expected<void, std::string> initialize(const AppHandle& app) override;
  bool handle(const std::string& command, CommandMessage& msg) override;
  void shutdown() override;

 private:
  OnSecondStart on_second_start_;
  OnHandedOver on_handed_over_;
  std::unique_ptr<SingleInstance> instance_;
};

}  // namespace desktop
