#pragma once
// Managed state, keyed by type: at most one value per type, placed once, living as long as the
// registry. Look-ups are safe from any thread.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>

namespace vorn_lib::shell {

class StateRegistry {
 public:
  // Places value under its type. A second value of the same type is refused (returns false).
  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    return values_.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(value))).second;
  }

  template <typename T>
  T* try_get() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // Absent state is a programming error: abort with the type's name.
  template <typename T>
  T& get() const {
    if (T* value = try_get<T>()) return *value;
    std::fprintf(stderr, "state() called before manage() for %s\n", typeid(T).name());
    std::abort();
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace vorn_lib::shell
