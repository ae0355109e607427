// The Fluent message bundle of the catalog runtime: one locale, a table of functions registered
// by name, the messages and terms of the resources added to it, and the resolver that formats a
// pattern with named arguments. It covers the whole of Fluent's resolution model (text,
// placeables, string and number literals, variables, message and term references with
// attributes, function calls and select expressions) without locale-aware number or plural
// handling of its own: a compiled catalog reaches plural rules and number formats only through
// the functions registered on the bundle.
//
// Resolution never throws and never fails as a whole: what cannot be resolved is written as a
// Fluent fallback ("{$name}", "{id}", "{FN()}") and reported in the caller's error list, which is
// how callers tell a clean result from a partial one. A function that returns an error value is
// reported as well, so a failed call is never silently dropped from the text. Recursion is bounded
// by kMaxResolveDepth (reference chains and nesting together) and the work of one call by
// kMaxPlaceables, so no resource, however hostile, can exhaust the stack or expand exponentially.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "i18n/fluent/syntax_tree.h"

namespace yelmo::i18n::fluent {

// Nested placeables, references and call arguments being resolved at once, counted together.
inline constexpr size_t kMaxResolveDepth = 256;
// Placeables resolved in one format call, references followed included.
inline constexpr size_t kMaxPlaceables = 1000;

// U+2068 FIRST STRONG ISOLATE and U+2069 POP DIRECTIONAL ISOLATE.
inline constexpr std::string_view kFirstStrongIsolate = "\u2068";
inline constexpr std::string_view kPopDirectionalIsolate = "\u2069";

// A value during resolution: a text, a number (with the text it was read from), or an error.
struct FluentValue {
  enum class Kind : uint8_t { kText, kNumber, kError };
  Kind kind = Kind::kError;
  std::string text;  // kText: the text; kNumber: the literal as written
  double number = 0.0;

  static FluentValue of_text(std::string value) { return FluentValue{Kind::kText, std::move(value), 0.0}; }
  static FluentValue of_number(std::string source, double value) {
    return FluentValue{Kind::kNumber, std::move(source), value};
  }
  static FluentValue error() { return FluentValue{}; }
  bool is_error() const { return kind == Kind::kError; }
};

// The text of a value: a text value's text; a number's shortest round-trip decimal without
// exponent (5, 0.25, 1000000000000000000000); nothing for an error.
std::optional<std::string> fluent_value_text(const FluentValue& value);

struct NamedValue {
  std::string_view name;
  FluentValue value;
};

// A registered function: positional values, then the named arguments in call order.
using FluentFunction = std::function<FluentValue(std::span<const FluentValue>, std::span<const NamedValue>)>;

// Named arguments of a format call.
using FluentArgs = std::map<std::string, FluentValue, std::less<>>;

// An error list as messages show it: "[", the texts separated by ", ", "]".
std::string error_list_text(const std::vector<std::string>& errors);

class FluentBundle {
 public:
  explicit FluentBundle(std::string locale) : locale_(std::move(locale)) {}

  const std::string& locale() const { return locale_; }

  // Automatic isolation wraps every placeable of a pattern with more than one element in U+2068
  // and U+2069. On by default, as in Fluent.
  void set_use_isolating(bool on) { use_isolating_ = on; }
  bool use_isolating() const { return use_isolating_; }

  // Registers `function` under `name`; false (and nothing changed) when the name is taken.
  bool add_function(std::string name, FluentFunction function);
  const FluentFunction* function(std::string_view name) const;

  // Adds the messages and terms of `resource` (its Junk and comments are ignored). An identifier
  // already present keeps its first entry and is reported, one text per clash.
  std::vector<std::string> add_resource(Resource resource);

  // A message (never a term) with this identifier, or null.
  const Message* message(std::string_view id) const;
  // A term by its identifier without "-", or null.
  const Term* term(std::string_view id) const;

  // Formats `pattern` with `args`; every problem met is appended to `errors`.
  std::string format_pattern(const Pattern& pattern, const FluentArgs& args, std::vector<std::string>& errors) const;

 private:
  std::string locale_;
  bool use_isolating_ = true;
  std::vector<std::pair<std::string, FluentFunction>> functions_;  // registration order
  std::vector<std::unique_ptr<const Resource>> resources_;         // the entries below point into these
  std::map<std::string, const Message*, std::less<>> messages_;
  std::map<std::string, const Term*, std::less<>> terms_;
};

}  // namespace yelmo::i18n::fluent
