// Result<T, E>: the value-or-error return of every core operation (g++ 12 has no std::expected).
// A Result holds exactly one of the two; reading the wrong one is a programming error and throws
// InternalFault, which the binding layer reports as the module's panic exception.
#pragma once

#include <utility>
#include <variant>

#include "support/internal_fault.h"

namespace yelmo::support {

template <typename E>
struct Unexpected {
  E error;
};

template <typename E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
  return Unexpected<std::decay_t<E>>{std::forward<E>(error)};
}

template <typename T, typename E>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  template <typename U>
  Result(Unexpected<U> error) : state_(std::in_place_index<1>, std::move(error.error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { check(true); return std::get<0>(state_); }
  const T& value() const& { check(true); return std::get<0>(state_); }
  T&& value() && { check(true); return std::get<0>(std::move(state_)); }
  E& error() & { check(false); return std::get<1>(state_); }
  const E& error() const& { check(false); return std::get<1>(state_); }
  E&& error() && { check(false); return std::get<1>(std::move(state_)); }

  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  void check(bool want_value) const {
    if (ok() != want_value) throw InternalFault(want_value ? "Result holds an error, not a value"
                                                           : "Result holds a value, not an error");
  }
  std::variant<T, E> state_;
};

// Result of an operation that yields nothing on success.
struct Unit {};

}  // namespace yelmo::support
