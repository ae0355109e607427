// The Fluent bundle and its resolver (resolver.h).
#include "i18n/fluent/resolver.h"

#include <charconv>
#include <cmath>
#include <variant>

#include "i18n/fluent/parser.h"
#include "support/stack_bounds.h"

namespace yelmo::i18n::fluent {
namespace {

// Formats patterns into text on behalf of a bundle that owns the resources and indexes their
// messages and terms. format_pattern starts a Resolver, which walks a pattern's elements, copies
// the text ones and evaluates the placeables; a select writes its chosen variant, while an inline
// expression becomes a FluentValue first. References and variants lead back into the same walk, so
// depth, placeable count, active patterns and argument scope are shared by the whole call.
// Problems go to the caller's error list and formatting carries on. Lookups see only what was
// added to the bundle beforehand.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Joins the two names with a dot: id "menu" with attribute "label" gives "menu.label". Callers put
// a term's "-" in front themselves.
std::string reference_text(const Identifier& id, const std::optional<Identifier>& attribute) {
  std::string out(id.name.view());
  if (attribute) {
    out.push_back('.');
    out.append(attribute->name.view());
  }
  return out;
}

// What Fluent writes in place of an expression that did not resolve.
std::string fallback_text(const InlineExpression& expression) {
  // The visitor yields the bare text and write_value adds the braces, so an unresolved $name
  // appears as "{$name}".
  return std::visit(Overloaded{
                        [](const StringLiteral&) { return std::string("???"); },
                        [](const NumberLiteral& n) { return std::string(n.value.view()); },
                        [](const FunctionReference& f) { return std::string(f.id.name.view()) + "()"; },
                        [](const MessageReference& m) { return reference_text(m.id, m.attribute); },
                        [](const TermReference& t) { return "-" + reference_text(t.id, t.attribute); },
                        [](const VariableReference& v) { return "$" + std::string(v.id.name.view()); },
                        [](const Placeable&) { return std::string("???"); },
                    },
                    expression.node);
}

// The first of several attributes with the same name wins. The result points into the tree; null
// makes the caller report an unknown attribute.
const Pattern* attribute_pattern(const std::vector<Attribute>& attributes, std::string_view name) {
  for (const Attribute& attribute : attributes) {
    if (attribute.id.name.view() == name) return &attribute.value;
  }
  return nullptr;
}

// Holds the state of one format call. depth_ rises and falls with the recursion and active_ and
// args_ are restored after each reference, but placeables_ only grows, so an instance must not be
// reused for a second call.
class Resolver {
 public:
  Resolver(const FluentBundle& bundle, const FluentArgs& args, std::vector<std::string>& errors)
      : bundle_(bundle), args_(&args), errors_(errors) {}

  // The pattern being formatted counts as active, so a reference back to it is a cycle.
  void write_root(const Pattern& pattern, std::string& out) {
    active_.push_back(&pattern);
    write_pattern(pattern, out);
    active_.pop_back();
  }

  // Serves the root, referenced patterns and chosen variants alike, which is why all of them draw
  // on one placeable budget.
  void write_pattern(const Pattern& pattern, std::string& out) {
    // Decided for each pattern on its own: a referenced message with several elements adds its own
    // marks inside those around the reference.
    const bool isolate = bundle_.use_isolating() && pattern.elements.size() > 1;
    for (const PatternElement& element : pattern.elements) {
      if (const auto* text = std::get_if<TextElement>(&element.node)) {
        out.append(text->value.view());
        continue;
      }
      // Placeable 1000 is still written; number 1001 reports the error and ends this pattern,
      // dropping its remaining elements, text included.
      if (++placeables_ > kMaxPlaceables) {
        // The equality keeps this to one report per call. Enclosing patterns continue after the
        // return, and their next placeable raises the count to 1002 or more and stops them
        // silently.
        if (placeables_ == kMaxPlaceables + 1) errors_.push_back("Too many placeables");
        return;
      }
      if (isolate) out.append(kFirstStrongIsolate);
      write_expression(*std::get<Placeable>(element.node).expression, out);
      if (isolate) out.append(kPopDirectionalIsolate);
    }
  }

 private:
  // Counts one level of recursion for its lifetime; `ok()` is false past the limit.
  class DepthGuard {
   public:
    // Counts even when the limit is passed, so the destructor's decrement balances it on the early
    // returns too.
    explicit DepthGuard(Resolver& resolver) : resolver_(resolver) { ++resolver_.depth_; }
    ~DepthGuard() { --resolver_.depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    // Every false answer adds an error, so ask once per guard. A true stack_is_short() ends the
    // recursion whatever the depth.
    bool ok() {
      if (resolver_.depth_ <= kMaxResolveDepth && !support::stack_is_short()) return true;
      resolver_.errors_.push_back("Too many nested placeables or references");
      return false;
    }

   private:
    Resolver& resolver_;
  };

  // An inline placeable takes two levels, one here and one in resolve_inline. When the limit is
  // hit here nothing is written; when it is hit there, the error value comes back and a fallback
  // is written.
  void write_expression(const Expression& expression, std::string& out) {
    DepthGuard guard(*this);
    if (!guard.ok()) return;
    if (const auto* select = std::get_if<SelectExpression>(&expression.node)) {
      write_select(*select, out);
      return;
    }
    const auto& inline_expression = std::get<InlineExpression>(expression.node);
    write_value(resolve_inline(inline_expression), inline_expression, out);
  }

  // Adds no error of its own; resolution has already done the reporting by the time the value
  // arrives here.
  void write_value(const FluentValue& value, const InlineExpression& expression, std::string& out) {
    if (value.is_error()) {
      out.push_back('{');
      out.append(fallback_text(expression));
      out.push_back('}');
    } else {
      out.append(value.text);  // a number is written as its literal
    }
  }

  // Scans the variants in source order; the first match wins and the default is noted on the way.
  // Number 1 against [one], [1] and *[other] picks [1]. An error selector matches no key and so
  // takes the default, without its fallback text being written.
  void write_select(const SelectExpression& select, std::string& out) {
    const FluentValue selector = resolve_inline(select.selector);
    const Variant* chosen = nullptr;
    const Variant* fallback = nullptr;
    for (const Variant& variant : select.variants) {
      if (variant.is_default) fallback = &variant;
      if (chosen == nullptr && matches(selector, variant.key)) chosen = &variant;
    }
    if (chosen == nullptr) chosen = fallback;
    if (chosen != nullptr) write_pattern(chosen->value, out);  // the parser guarantees a default
  }

  // Kinds must agree: text is compared with identifier keys and numbers with number keys. Text "1"
  // therefore misses [1], while the number 1.0 hits it, because values are compared and not
  // spellings.
  static bool matches(const FluentValue& selector, const VariantKey& key) {
    if (selector.kind == FluentValue::Kind::kText) {
      const auto* name = std::get_if<Identifier>(&key);
      return name != nullptr && name->name.view() == selector.text;
    }
    if (selector.kind == FluentValue::Kind::kNumber) {
      const auto* number = std::get_if<NumberLiteral>(&key);
      if (number == nullptr) return false;
      auto value = parse_number(number->value.view());
      return value && *value == selector.number;
    }
    return false;
  }

  // The whole text must be consumed, so "1x" is rejected. Digits too large for a double come back
  // as an error code, and the finiteness check turns away words such as "inf" that from_chars
  // would read.
  static std::optional<double> parse_number(std::string_view text) {
    double value = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
  }

  // Also entered for selectors and call arguments, so their nesting counts towards the same depth
  // as placeables and references.
  FluentValue resolve_inline(const InlineExpression& expression) {
    DepthGuard guard(*this);
    if (!guard.ok()) return FluentValue::error();
    return std::visit(Overloaded{
                          [](const StringLiteral& s) {
                            return FluentValue::of_text(decode_string_literal(s.value.view()));
                          },
                          [this](const NumberLiteral& n) { return resolve_number(n); },
                          [this](const FunctionReference& f) { return resolve_function(f); },
                          [this](const MessageReference& m) { return resolve_message(m); },
                          [this](const TermReference& t) { return resolve_term(t); },
                          [this](const VariableReference& v) { return resolve_variable(v); },
                          [this](const Placeable& p) {
                            // A nested placeable is rendered to a buffer and always becomes text:
                            // { { 5 } } gives the text "5", not a number, and { { $x } } without
                            // an x gives "{$x}".
                            std::string out;
                            write_expression(*p.expression, out);
                            return FluentValue::of_text(std::move(out));
                          },
                      },
                      expression.node);
  }

  FluentValue resolve_number(const NumberLiteral& literal) {
    auto value = parse_number(literal.value.view());
    if (!value) {
      errors_.push_back("Invalid number literal: " + std::string(literal.value.view()));
      return FluentValue::error();
    }
    // Keeps the spelling beside the value: 1.50 is written as "1.50", while matches compares 1.5.
    return FluentValue::of_number(std::string(literal.value.view()), *value);
  }

  FluentValue resolve_variable(const VariableReference& variable) {
    // args_ is the scope in force: the format call's arguments at the root and in messages it
    // refers to, the reference's own named arguments inside a term.
    auto found = args_->find(variable.id.name.view());
    if (found == args_->end()) {
      errors_.push_back("Unknown variable: $" + std::string(variable.id.name.view()));
      return FluentValue::error();
    }
    return found->second;
  }

  FluentValue resolve_function(const FunctionReference& call) {
    const std::string_view name = call.id.name.view();
    const FluentFunction* function = bundle_.function(name);
    // Checked before the arguments are resolved, so an unknown function reports one error and its
    // arguments are never evaluated.
    if (function == nullptr) {
      errors_.push_back("Unknown function: " + std::string(name) + "()");
      return FluentValue::error();
    }
    std::vector<FluentValue> positional;
    positional.reserve(call.arguments.positional.size());
    // Positional arguments resolve before named ones, which fixes the order of their errors. A
    // failed argument is handed to the function as an error value and does not stop the call.
    for (const InlineExpression& argument : call.arguments.positional) positional.push_back(resolve_inline(argument));
    std::vector<NamedValue> named;
    named.reserve(call.arguments.named.size());
    for (const NamedArgument& argument : call.arguments.named) {
      named.push_back(NamedValue{argument.name.name.view(), resolve_inline(argument.value)});
    }
    FluentValue result = (*function)(positional, named);
    if (result.is_error()) errors_.push_back("Function " + std::string(name) + "() failed");
    return result;
  }

  // A reference without an attribute needs a value, so a message that has only attributes ends in
  // "No value". The pattern found runs in the current scope and sees the same variables as the
  // referring pattern.
  FluentValue resolve_message(const MessageReference& reference) {
    const Message* message = bundle_.message(reference.id.name.view());
    if (message == nullptr) {
      errors_.push_back("Unknown message: " + std::string(reference.id.name.view()));
      return FluentValue::error();
    }
    const Pattern* pattern = nullptr;
    if (reference.attribute) {
      pattern = attribute_pattern(message->attributes, reference.attribute->name.view());
      if (pattern == nullptr) {
        errors_.push_back("Unknown attribute: " + reference_text(reference.id, reference.attribute));
        return FluentValue::error();
      }
    } else if (message->value) {
      pattern = &*message->value;
    } else {
      errors_.push_back("No value: " + std::string(reference.id.name.view()));
      return FluentValue::error();
    }
    return resolve_referenced(*pattern, reference_text(reference.id, reference.attribute), *args_);
  }

  FluentValue resolve_term(const TermReference& reference) {
    const std::string text = "-" + reference_text(reference.id, reference.attribute);
    const Term* term = bundle_.term(reference.id.name.view());
    if (term == nullptr) {
      errors_.push_back("Unknown term: " + text);
      return FluentValue::error();
    }
    const Pattern* pattern = &term->value;
    if (reference.attribute) {
      pattern = attribute_pattern(term->attributes, reference.attribute->name.view());
      if (pattern == nullptr) {
        errors_.push_back("Unknown attribute: " + text);
        return FluentValue::error();
      }
    }
    // A term sees only the named arguments of its own call, never the caller's variables.
    FluentArgs scope;
    // Without a call the scope stays empty, and any variable in the term is reported as unknown.
    // Positional arguments are not read.
    if (reference.arguments) {
      for (const NamedArgument& argument : reference.arguments->named) {
        scope.insert_or_assign(std::string(argument.name.name.view()), resolve_inline(argument.value));
      }
    }
    return resolve_referenced(*pattern, text, scope);
  }

  // Compares patterns by address, not by name. With a = { b } and b = { a }, formatting a makes a
  // and then b active; the reference back to a is found in active_, reported as "Cyclic reference:
  // a" and written as "{a}".
  FluentValue resolve_referenced(const Pattern& pattern, const std::string& name, const FluentArgs& scope) {
    for (const Pattern* active : active_) {
      if (active == &pattern) {
        errors_.push_back("Cyclic reference: " + name);
        return FluentValue::error();
      }
    }
    // Only patterns still open are listed, so using one message twice side by side is no cycle.
    active_.push_back(&pattern);
    const FluentArgs* saved = args_;
    args_ = &scope;
    std::string out;
    write_pattern(pattern, out);
    // For a term, scope is a local map of resolve_term, so args_ must point back to the previous
    // scope before this returns.
    args_ = saved;
    active_.pop_back();
    return FluentValue::of_text(std::move(out));
  }

  const FluentBundle& bundle_;
  const FluentArgs* args_;
  std::vector<std::string>& errors_;
  std::vector<const Pattern*> active_;
  size_t depth_ = 0;
  size_t placeables_ = 0;
};

}  // namespace

// Formats a number from its value and ignores the stored spelling, unlike write_value: a literal
// 1.50 gives "1.5" here.
std::optional<std::string> fluent_value_text(const FluentValue& value) {
  switch (value.kind) {
    case FluentValue::Kind::kText:
      return value.text;
    case FluentValue::Kind::kNumber: {
      char buffer[400];  // the longest finite double in fixed notation is 309 digits and a sign
      auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value.number, std::chars_format::fixed);
      if (ec != std::errc()) return std::nullopt;
      return std::string(buffer, end);
    }
    case FluentValue::Kind::kError:
      break;
  }
  return std::nullopt;
}

std::string error_list_text(const std::vector<std::string>& errors) {
  std::string out = "[";
  for (size_t i = 0; i < errors.size(); ++i) {
    if (i > 0) out += ", ";
    out += errors[i];
  }
  return out + "]";
}

bool FluentBundle::add_function(std::string name, FluentFunction function) {
  if (this->function(name) != nullptr) return false;
  functions_.emplace_back(std::move(name), std::move(function));
  return true;
}

// The pointer refers into the functions_ vector, so a later add_function may invalidate it.
const FluentFunction* FluentBundle::function(std::string_view name) const {
  for (const auto& [registered, function] : functions_) {
    if (registered == name) return &function;
  }
  return nullptr;
}

std::vector<std::string> FluentBundle::add_resource(Resource resource) {
  std::vector<std::string> errors;
  // The resource moves to the heap before any entry pointer is taken. Growth of resources_ then
  // moves only the unique_ptrs, and the pointers in messages_ and terms_ stay valid.
  const Resource& kept = *resources_.emplace_back(std::make_unique<const Resource>(std::move(resource)));
  for (const Entry& entry : kept.body) {
    if (const auto* message = std::get_if<Message>(&entry.node)) {
      std::string id(message->id.name.view());
      // emplace leaves an existing entry alone, also when both come from the same resource. Terms
      // have their own map, so message "brand" and term "-brand" do not clash.
      if (!messages_.emplace(id, message).second) errors.push_back("Attempt to override an existing message: " + id);
    } else if (const auto* term = std::get_if<Term>(&entry.node)) {
      std::string id(term->id.name.view());
      if (!terms_.emplace(id, term).second) errors.push_back("Attempt to override an existing term: -" + id);
    }
  }
  return errors;
}

const Message* FluentBundle::message(std::string_view id) const {
  auto found = messages_.find(id);
  return found == messages_.end() ? nullptr : found->second;
}

const Term* FluentBundle::term(std::string_view id) const {
  auto found = terms_.find(id);
  return found == terms_.end() ? nullptr : found->second;
}

std::string FluentBundle::format_pattern(const Pattern& pattern, const FluentArgs& args,
                                         std::vector<std::string>& errors) const {
  // A new resolver starts every call with zero counts and no active patterns; errors already in
  // the list stay there.
  Resolver resolver(*this, args, errors);
  std::string out;
  resolver.write_root(pattern, out);
  return out;
}

}  // namespace yelmo::i18n::fluent
