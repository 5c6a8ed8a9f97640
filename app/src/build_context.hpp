// The application context: configuration, package info, default window icon, permissions and
// the embedded front end, put together once at start-up (on the context thread) and handed to
// the desktop framework, which reads it unchanged for the life of the process.
#pragma once

#include <string_view>

#include <app_config/app_configuration.hpp>
#include <app_config/asset_table.hpp>
#include <desktop/context.hpp>

namespace kelvoran {

// The texts the context parses. Every one is a constant of the build; a test can hand in a
// broken one to see start-up fail.
struct ContextConstants {
  std::string_view version_text = config::VERSION_TEXT;
  std::string_view development_url = config::DEVELOPMENT_URL;
};

// Throws (std::invalid_argument) when a constant does not parse: start-up cannot go on.
desktop::Context build_context(const config::AssetTable& assets,
                               const ContextConstants& constants = {});

}  // namespace kelvoran
