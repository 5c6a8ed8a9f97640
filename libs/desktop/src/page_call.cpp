#include "desktop/page_call.hpp"

#include <cstddef>
#include <utility>
#include <vector>

namespace desktop {
namespace {

// Builds the document as nlohmann's DOM parser would, except that a member is always appended:
// a repeated key stays a member of its own instead of replacing the first.
class KeepingRepeats {
 public:
  explicit KeepingRepeats(Json& root) : root_(root) {}

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return put(Json(v)); }
  bool string(Json::string_t& v) { return put(Json(std::move(v))); }
  bool binary(Json::binary_t& v) { return put(Json(Json::binary_t(std::move(v)))); }
  bool start_object(std::size_t) {
    open_.push_back(place(Json::object()));
    return true;
  }
  bool key(Json::string_t& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    open_.push_back(place(Json::array()));
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }
  const std::string& error() const { return error_; }

 private:
  // Only the innermost open container grows, so the pointers to the open ones stay valid.
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      auto& elements = parent.get_ref<Json::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    auto& members = parent.get_ref<Json::object_t&>();
    members.emplace_back(std::move(key_), std::move(value));
    return &members.back().second;
  }
  bool put(Json value) {
    place(std::move(value));
    return true;
  }

  Json& root_;
  std::vector<Json*> open_;
  std::string key_;
  std::string error_;
};

// The member `key` when the object holds it exactly once; `several` tells a repeat apart.
const Json* single_member(const Json& object, std::string_view key, bool& several) {
  const Json* found = nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() != key) continue;
    if (found != nullptr) several = true;
    found = &it.value();
  }
  return found;
}

}  // namespace

std::expected<Json, std::string> parse_json_keeping_repeats(std::string_view text) {
  Json root;
  KeepingRepeats builder(root);
  if (!Json::sax_parse(text, &builder)) return std::unexpected(builder.error());
  return root;
}

std::optional<PageCall> read_page_call(std::string_view text) {
  auto call = parse_json_keeping_repeats(text);
  if (!call || !call->is_object()) return std::nullopt;
  bool repeated = false;
  const Json* name = single_member(*call, "cmd", repeated);
  const Json* args = single_member(*call, "args", repeated);
  if (repeated || name == nullptr || !name->is_string()) return std::nullopt;
  PageCall result;
  result.name = name->get<std::string>();
  if (args != nullptr && !args->is_null()) result.args = *args;
  return result;
}

}  // namespace desktop
