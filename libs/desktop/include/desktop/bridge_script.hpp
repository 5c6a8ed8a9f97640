#pragma once
// The page side of the bridge, injected at document start into every page. It defines
//
//   window.__DESKTOP_RUNTIME__ === true                    the desktop-runtime flag
//   window.__DESKTOP__.invoke(cmd, args = {}) -> Promise   rejects with the error value
//   window.__DESKTOP__.listen(event, handler) -> Promise<unlisten>
//                                                          handler({event, id, payload})
//   new window.__DESKTOP__.Channel(onmessage?)             pass it as an argument value;
//                                                          .onmessage gets messages in order
//   elements with the attribute data-desktop-drag-region drag the window
//
// and the functions below build the scripts by which the native side reaches it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace desktop {

using Json = nlohmann::ordered_json;

// The attribute that marks a drag region.
inline constexpr std::string_view DRAG_REGION_ATTRIBUTE = "data-desktop-drag-region";

// `message_handler` is the name under which the backend receives calls (the page posts
// {cmd, args} and gets back {ok, value}).
std::string bridge_script(std::string_view message_handler);

std::string event_delivery_script(std::string_view event, const Json& payload,
                                  const std::vector<std::uint64_t>& handler_ids);
// Several events in one script: `entries` are event_batch_entry texts joined by commas,
// delivered in that order.
std::string event_batch_entry(std::string_view event, const Json& payload,
                              const std::vector<std::uint64_t>& handler_ids);
std::string event_batch_script(std::string_view entries);
std::string channel_message_script(std::uint64_t channel, std::uint64_t index, const Json& message);
std::string channel_end_script(std::uint64_t channel, std::uint64_t count);

}  // namespace desktop
