#pragma once
// Managed state: one value per type, stored once, readable from any thread for the life of the
// application.

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace desktop {

class StateStore {
 public:
  // Stores `value` unless a value of type T is already stored; answers whether it was stored.
  template <class T>
  bool manage(T value) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = values_.try_emplace(std::type_index(typeid(T)));
    if (inserted) it->second = std::make_shared<T>(std::move(value));
    return inserted;
  }

  // The stored value of type T, or nullptr.
  template <class T>
  T* try_get() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // The stored value of type T. Reading a state that was never stored is a programming error.
  template <class T>
  T& get() const {
    if (T* value = try_get<T>()) return *value;
    throw std::logic_error(std::string("state read before it was stored: ") + typeid(T).name());
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace desktop
