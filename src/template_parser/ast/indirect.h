// Indirect<T>: one T kept on the heap with the value semantics of a plain T member: copying
// copies the T, equality compares the T's, and the owner holds only a pointer. A record whose
// large payload is rare or moved often (a node inside an element list) keeps it here, so the
// lists that hold the record stay small and move cheaply.
//
// OptionalIndirect<T> is the same box standing in for a std::optional<T> member that is rarely
// filled: it starts empty, an empty one allocates nothing, and it answers has_value(), bool,
// reset() and `= std::nullopt` as the optional did.
//
// Contracts: a default-constructed Indirect holds a default T; a default-constructed
// OptionalIndirect holds nothing. A moved-from box holds nothing. An empty box may be destroyed,
// assigned to, copied and compared (two empty ones are equal, an empty one equals no full one),
// but not dereferenced.
#pragma once

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

namespace yelmo::template_parser {

template <typename T, bool kOptional = false>
class Indirect {
 public:
  Indirect()
    requires(!kOptional)
      : value_(new T()) {}
  Indirect()
    requires kOptional
      : value_(nullptr) {}
  Indirect(std::nullopt_t)  // NOLINT: implicit, as std::optional's
    requires kOptional
      : value_(nullptr) {}
  // Implicit, so that a record holding an Indirect<T> is built from a T as it was before.
  template <typename U>
    requires(!std::same_as<std::remove_cvref_t<U>, Indirect> && !std::same_as<std::remove_cvref_t<U>, std::nullopt_t> &&
             std::constructible_from<T, U &&>)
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
    if (this != &other) {
      delete value_;
      value_ = std::exchange(other.value_, nullptr);
    }
    return *this;
  }
  ~Indirect() { delete value_; }

  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_; }
  const T* operator->() const { return value_; }
  // Null after a move, and for an empty OptionalIndirect.
  T* get() { return value_; }
  const T* get() const { return value_; }

  bool has_value() const
    requires kOptional
  {
    return value_ != nullptr;
  }
  explicit operator bool() const
    requires kOptional
  {
    return value_ != nullptr;
  }
  void reset()
    requires kOptional
  {
    delete std::exchange(value_, nullptr);
  }

  friend bool operator==(const Indirect& a, const Indirect& b) {
    if (a.value_ == nullptr || b.value_ == nullptr) return a.value_ == b.value_;
    return *a.value_ == *b.value_;
  }

 private:
  T* value_;
};

template <typename T>
using OptionalIndirect = Indirect<T, true>;

}  // namespace yelmo::template_parser
