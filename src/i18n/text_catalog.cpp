// Building and reading a TextCatalog. The build walks the parsed entries once, in source order,
// and reports the first problem it meets; the order of the checks (locale, syntax, then entry by
// entry: term, repeated message, value, attributes) fixes which problem a bad source reports.
#include "i18n/text_catalog.h"

#include <utility>
#include <variant>

#include "i18n/bidi_control.h"
#include "i18n/fluent/parse_error_list.h"
#include "i18n/fluent/parser.h"
#include "i18n/locale/canonical_locale.h"
#include "support/debug_form.h"

namespace yelmo::i18n {
namespace {

using Kind = TextCatalogErrorKind;

// Builds the bare failure value, which converts to whichever result the caller returns; build,
// pattern_text and format all fail through it although their success types differ.
support::Unexpected<TextCatalogError> catalog_fail(Kind kind, std::string message) {
  return support::unexpected(TextCatalogError{kind, std::move(message)});
}

// append_debug_text writes into an existing string; this returns a new one so that messages can be
// put together with +.
std::string debug_quoted(std::string_view text) {
  std::string out;
  support::append_debug_text(out, text);
  return out;
}

// The language identifier part of a canonical BCP 47 tag: everything before its first singleton
// (the subtag of one character that opens an extension or private use).
std::string language_identifier(std::string_view tag) {
  // Walks the tag subtag by subtag. For "de-DE-u-co-phonebk" the subtag "u" starts at 6 and has
  // length 1, so the result is the first 5 characters, "de-DE", without the hyphen before the
  // singleton.
  size_t subtag_start = 0;
  while (subtag_start < tag.size()) {
    size_t subtag_end = tag.find('-', subtag_start);
    if (subtag_end == std::string_view::npos) subtag_end = tag.size();
    // The test subtag_start > 0 excludes a one-character first subtag, for which subtag_start - 1
    // would wrap around.
    if (subtag_end - subtag_start == 1 && subtag_start > 0) return std::string(tag.substr(0, subtag_start - 1));
    subtag_start = subtag_end + 1;
  }
  // No singleton was found, so the whole tag is the language identifier.
  return std::string(tag);
}

// "in {origin}, message {id}" and ".{attribute}" inside an attribute: the place that the
// expression and bidi-control failures name.
std::string pattern_place(std::string_view origin, std::string_view message_id,
                          std::optional<std::string_view> attribute) {
  // The message identifier goes through debug_quoted, while the attribute name is appended as it
  // stands after a dot.
  std::string out = "in ";
  out += origin;
  out += ", message ";
  out += debug_quoted(message_id);
  if (attribute) {
    out += '.';
    out += *attribute;
  }
  return out;
}

// The text of a pattern that holds only text elements: their concatenation, which the parser has
// already de-indented and joined. The first placeable, or the first text element with a bidi
// control, fails the pattern.
TextCatalogResult<std::string> pattern_text(const fluent::Pattern& pattern, std::string_view origin,
                                            std::string_view message_id, std::optional<std::string_view> attribute) {
  std::string text;
  for (const fluent::PatternElement& element : pattern.elements) {
    // get_if gives null for whatever alternative is not a TextElement, so a new kind of pattern
    // element would be refused here by default.
    const auto* text_element = std::get_if<fluent::TextElement>(&element.node);
    if (text_element == nullptr) {
      return catalog_fail(Kind::kUnsupportedExpression,
                          "unsupported Fluent expression " + pattern_place(origin, message_id, attribute) +
                              "; TextCatalog accepts only text values and attributes");
    }
    const std::string_view value = text_element->value.view();
    if (contains_bidi_control(value)) {
      return catalog_fail(Kind::kBidiControl,
                          "authored bidi-control character " + pattern_place(origin, message_id, attribute));
    }
    text += value;
  }
  // A pattern without elements gives an empty string, which still counts as a present value.
  return text;
}

}  // namespace

TextCatalogResult<TextCatalog> TextCatalog::build(std::string_view locale, std::string_view source,
                                                  std::string origin) {
  // The canonical result is kept until the end of the build, where language_id_ is cut from its
  // tag.
  auto canonical = locale::canonicalize_locale_tag(locale);
  if (!canonical.ok()) {
    return catalog_fail(Kind::kInvalidLocale,
                        "invalid Fluent locale " + debug_quoted(locale) + ": " + std::string(canonical.error()));
  }

  // A failed result here means a source over the parser's size limit. Syntax errors arrive inside
  // a successful resource and are tested next.
  auto parsed = fluent::parse_resource(source);
  if (!parsed.ok()) {
    return catalog_fail(Kind::kInvalidSource, "invalid Fluent source in " + origin + ": source of " +
                                                  std::to_string(parsed.error().size) +
                                                  " bytes is larger than the parser accepts");
  }
  // The tree belongs to `parsed`, and the loop below works on references into it, so `parsed` has
  // to outlive the loop.
  const fluent::Resource& resource = parsed.value();
  if (!resource.errors.empty()) {
    return catalog_fail(Kind::kInvalidSource, "invalid Fluent source in " + origin + ": " + fluent::parse_errors_debug(resource));
  }

  // Filled locally and returned at the end, so an early return drops everything gathered so far.
  TextCatalog catalog;
  for (const fluent::Entry& entry : resource.body) {
    if (std::holds_alternative<fluent::Comment>(entry.node)) continue;
    // Stops a Junk entry even when the error list is empty; otherwise it would reach the std::get
    // below, which throws for anything but a Message.
    if (std::holds_alternative<fluent::Junk>(entry.node)) {
      return catalog_fail(Kind::kInvalidSource, "invalid Fluent source in " + origin + ": source contains a Junk entry");
    }
    if (const auto* term = std::get_if<fluent::Term>(&entry.node)) {
      return catalog_fail(Kind::kUnsupportedTerm, "unsupported Fluent term " + debug_quoted(term->id.name.view()) +
                                                      " in " + origin + "; use CatalogCompiler for linked terms");
    }
    const auto& message = std::get<fluent::Message>(entry.node);
    const std::string_view id = message.id.name.view();
    // Tested before the patterns are read, so a repeated message is reported as a duplicate even
    // if its own text would also be refused.
    if (catalog.messages_.find(id) != catalog.messages_.end()) {
      return catalog_fail(Kind::kDuplicateMessage, "duplicate Fluent message ID " + debug_quoted(id) + " in " + origin);
    }
    Message texts;
    // Without a value, texts.value stays empty, and format() later tells this apart from a value
    // that is an empty string.
    if (message.value) {
      auto value = pattern_text(*message.value, origin, id, std::nullopt);
      if (!value.ok()) return support::unexpected(std::move(value).error());
      texts.value = std::move(value).value();
    }
    for (const fluent::Attribute& attribute : message.attributes) {
      const std::string_view name = attribute.id.name.view();
      // The names are collected per message, so two messages may each have an attribute of the
      // same name. As with messages, the repeat is tested before its pattern is read.
      if (texts.attributes.find(name) != texts.attributes.end()) {
        return catalog_fail(Kind::kDuplicateAttribute, "duplicate Fluent attribute " + debug_quoted(name) +
                                                           " on message " + debug_quoted(id) + " in " + origin);
      }
      auto value = pattern_text(attribute.value, origin, id, name);
      if (!value.ok()) return support::unexpected(std::move(value).error());
      // The key is copied into a string of its own because `name` is merely a view.
      texts.attributes.emplace(std::string(name), std::move(value).value());
    }
    catalog.messages_.emplace(std::string(id), std::move(texts));
  }

  // Moved only now, since every failure message above still needs the text of `origin`.
  catalog.origin_ = std::move(origin);
  catalog.language_id_ = language_identifier(canonical.value().tag);
  return catalog;
}

// Copies the names out, so the listing does not depend on the catalog's lifetime. Both maps
// iterate in key order, which gives the sorted order without a separate sort.
std::vector<TextCatalogEntry> TextCatalog::entries() const {
  std::vector<TextCatalogEntry> result;
  result.reserve(messages_.size());
  for (const auto& [id, message] : messages_) {
    // The reference is used only until the next emplace_back, which could otherwise invalidate it
    // by growing the vector.
    TextCatalogEntry& entry = result.emplace_back();
    entry.message_id = id;
    entry.has_value = message.value.has_value();
    entry.attribute_names.reserve(message.attributes.size());
    for (const auto& attribute : message.attributes) entry.attribute_names.push_back(attribute.first);
  }
  return result;
}

// The message is looked up before the attribute, so an unknown identifier is reported as such
// whether or not an attribute was asked for. The maps' std::less<> comparator lets the views be
// searched without building strings.
TextCatalogResult<std::string_view> TextCatalog::format(std::string_view message_id,
                                                        std::optional<std::string_view> attribute) const {
  const auto message = messages_.find(message_id);
  if (message == messages_.end()) {
    return catalog_fail(Kind::kUnknownMessage, "unknown Fluent message ID " + debug_quoted(message_id));
  }
  if (attribute) {
    const auto found = message->second.attributes.find(*attribute);
    if (found == message->second.attributes.end()) {
      return catalog_fail(Kind::kMissingPart,
                          "message " + debug_quoted(message_id) + " has no attribute " + debug_quoted(*attribute));
    }
    // Points into the string stored in the map, so no text is copied.
    return std::string_view(found->second);
  }
  // Reached when no attribute was asked for; a message that has attributes alone fails here, while
  // an empty value is returned as an empty view.
  if (!message->second.value) {
    return catalog_fail(Kind::kMissingPart, "message " + debug_quoted(message_id) + " has no main value");
  }
  return std::string_view(*message->second.value);
}

}  // namespace yelmo::i18n
