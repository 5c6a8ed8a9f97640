#pragma once
// Reading command arguments. Every failure names the key and the command, followed by the
// reader's error, e.g. "invalid args `on` for command `app_autostart_set`: invalid type:
// string \"yes\", expected a boolean".

#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "desktop/channel.hpp"
#include "desktop/command.hpp"

namespace desktop {

// "string \"yes\"", "boolean `true`", "integer `5`", "null", "a map", …
std::string describe_json(const Json& value);
std::string invalid_type(const Json& value, std::string_view expected);
std::string invalid_args_error(std::string_view key, std::string_view command, std::string_view reason);

// Turns one JSON value into a T. Specialise for the application's own types:
//   template <> struct desktop::ArgReader<Item> {
//     static std::expected<Item, std::string> read(const Json& value);
//   };
// A reader may instead take (const Json&, const CommandMessage&) when it needs the call.
// Without a specialisation, nlohmann's from_json is used and its message becomes the error.
template <class T>
struct ArgReader {
  static std::expected<T, std::string> read(const Json& value) {
    try {
      return value.get<T>();
    } catch (const Json::exception& error) {
      std::string_view text = error.what();
      if (auto end = text.find("] "); text.starts_with("[json.exception") && end != text.npos)
        text.remove_prefix(end + 2);
      return std::unexpected(std::string(text));
    }
  }
};

template <>
struct ArgReader<bool> {
  static std::expected<bool, std::string> read(const Json& value) {
    if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
    return value.get<bool>();
  }
};

template <>
struct ArgReader<std::string> {
  static std::expected<std::string, std::string> read(const Json& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    return value.get<std::string>();
  }
};

template <>
struct ArgReader<double> {
  static std::expected<double, std::string> read(const Json& value) {
    if (!value.is_number()) return std::unexpected(invalid_type(value, "a number"));
    return value.get<double>();
  }
};

template <>
struct ArgReader<Json> {
  static std::expected<Json, std::string> read(const Json& value) { return value; }
};

// Integers: whole JSON numbers in range only (no floats, no texts).
template <std::integral T>
  requires(!std::same_as<T, bool>)
struct ArgReader<T> {
  static std::expected<T, std::string> read(const Json& value) {
    constexpr auto expected_text = std::is_signed_v<T> ? "a signed integer" : "an unsigned integer";
    if (value.is_number_unsigned()) {
      auto number = value.get<std::uint64_t>();
      if (number > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return std::unexpected(invalid_type(value, expected_text));
      return static_cast<T>(number);
    }
    if (value.is_number_integer()) {
      auto number = value.get<std::int64_t>();
      if constexpr (std::is_unsigned_v<T>) {
        if (number < 0 || static_cast<std::uint64_t>(number) > std::numeric_limits<T>::max())
          return std::unexpected(invalid_type(value, expected_text));
        return static_cast<T>(number);
      } else {
        if (number < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            number > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
          return std::unexpected(invalid_type(value, expected_text));
        return static_cast<T>(number);
      }
    }
    return std::unexpected(invalid_type(value, expected_text));
  }
};

template <>
struct ArgReader<Channel> {
  static std::expected<Channel, std::string> read(const Json& value, const CommandMessage& msg);
};

template <class T>
std::expected<T, std::string> read_json_as(const Json& value, const CommandMessage& msg) {
  if constexpr (requires { ArgReader<T>::read(value, msg); }) {
    return ArgReader<T>::read(value, msg);
  } else {
    return ArgReader<T>::read(value);
  }
}

template <class T>
struct ArgReader<std::vector<T>> {
  static std::expected<std::vector<T>, std::string> read(const Json& value, const CommandMessage& msg) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<T> items;
    items.reserve(value.size());
    for (const Json& element : value) {
      auto item = read_json_as<T>(element, msg);
      if (!item) return std::unexpected(std::move(item.error()));
      items.push_back(std::move(*item));
    }
    return items;
  }
};

// Missing and null both read as nullopt.
template <class T>
struct ArgReader<std::optional<T>> {
  static std::expected<std::optional<T>, std::string> read(const Json& value, const CommandMessage& msg) {
    if (value.is_null()) return std::optional<T>();
    auto inner = read_json_as<T>(value, msg);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return std::optional<T>(std::move(*inner));
  }
};

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

// Reads the argument `key` of the call. Arguments keep a repeated key as a second member
// (desktop/page_call.hpp); a key given twice is refused rather than read one way or the other.
template <class T>
std::expected<T, std::string> read_arg(const CommandMessage& msg, std::string_view key) {
  const Json* value = nullptr;
  if (msg.args.is_object()) {
    for (auto it = msg.args.begin(); it != msg.args.end(); ++it) {
      if (it.key() != key) continue;
      if (value != nullptr)
        return std::unexpected(invalid_args_error(key, msg.name, "duplicate field `" + std::string(key) + "`"));
      value = &it.value();
    }
  }
  if (value == nullptr) {
    if constexpr (is_optional_v<T>) {
      return T();
    } else {
      return std::unexpected(invalid_args_error(key, msg.name, "missing required key `" + std::string(key) + "`"));
    }
  }
  auto result = read_json_as<T>(*value, msg);
  if (!result) return std::unexpected(invalid_args_error(key, msg.name, result.error()));
  return result;
}

// Reads the argument `key`; on failure rejects the call with the error and answers nullopt, so
// that the caller runs nothing.
template <class T>
std::optional<T> arg_or_reject(const CommandMessage& msg, std::string_view key) {
  auto result = read_arg<T>(msg, key);
  if (!result) {
    msg.responder.reject(std::move(result.error()));
    return std::nullopt;
  }
  return std::move(*result);
}

}  // namespace desktop
