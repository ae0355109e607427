// Indirect<T>: one T kept on the heap with the value semantics of a plain T member: copying
// copies the T, equality compares the T's, and the owner holds only a pointer. A record whose
// large payload is rare or moved often (a node inside an element list) keeps it here, so the
// lists that hold the record stay small and move cheaply.
//
// Contracts: a default-constructed Indirect holds a default T. A moved-from Indirect holds
// nothing; it may be destroyed, assigned to, copied and compared (two empty ones are equal, an
// empty one equals no full one), but not dereferenced.
#pragma once

#include <concepts>
#include <type_traits>
#include <utility>

namespace yelmo::template_parser {

template <typename T>
class Indirect {
 public:
  Indirect() : value_(new T()) {}
  // Implicit, so that a record holding an Indirect<T> is built from a T as it was before.
  template <typename U>
    requires(!std::same_as<std::remove_cvref_t<U>, Indirect> && std::constructible_from<T, U &&>)
  Indirect(U&& value) : value_(new T(std::forward<U>(value))) {}  // NOLINT: implicit on purpose

  Indirect(const Indirect& other) : value_(other.value_ != nullptr ? new T(*other.value_) : nullptr) {}
  Indirect& operator=(const Indirect& other) {
    if (this != &other) *this = Indirect(other);
    return *this;
  }
  // g++ 12 inlines this into dead paths of std::vector::insert on an empty vector and reports
  // the source as possibly null there; a live source is always an object.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
  Indirect(Indirect&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
#pragma GCC diagnostic pop
  Indirect& operator=(Indirect&& other) noexcept {
    std::swap(value_, other.value_);
    return *this;
  }
  ~Indirect() { delete value_; }

  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_; }
  const T* operator->() const { return value_; }
  // Null only after a move.
  T* get() { return value_; }
  const T* get() const { return value_; }

  friend bool operator==(const Indirect& a, const Indirect& b) {
    if (a.value_ == nullptr || b.value_ == nullptr) return a.value_ == b.value_;
    return *a.value_ == *b.value_;
  }

 private:
  T* value_;
};

}  // namespace yelmo::template_parser
