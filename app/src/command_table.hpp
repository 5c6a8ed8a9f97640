// The front end's eleven commands: `invoke_handler` picks one by its exact name, reads its
// arguments in their fixed order and runs it, at once on the main thread or as a task.
#pragma once

#include <string>

#include <desktop/app_handle.hpp>
#include <desktop/command.hpp>

namespace kelvoran {

// True when the name is one of the eleven (the call is then answered, or handed to its task);
// false leaves the call to the framework, which refuses it with "Command <name> not found".
bool invoke_handler(desktop::CommandMessage& msg);

// The API base URL held in `AppData`.
std::string api_url(const desktop::AppHandle& handle);

}  // namespace kelvoran
