// TextCatalog: one Fluent source of one locale that holds nothing but literal text. The source is
// checked whole when the catalog is built (a clean parse, no terms, no placeables of any kind, no
// repeated message or attribute, no authored bidi controls); afterwards the catalog is an
// immutable map from message identifier to the text of its value and of each attribute, so
// formatting is a lookup that needs no arguments and no resolver. It shares nothing with the
// compiled catalogs of the compiler; its failures are plain messages, which the bindings raise as
// ValueError.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace yelmo::i18n {

enum class TextCatalogErrorKind : uint8_t {
  kInvalidLocale,          // "invalid Fluent locale {locale}: {reason}"
  kInvalidSource,          // "invalid Fluent source in {origin}: {reason}"
  kUnsupportedExpression,  // "unsupported Fluent expression in {origin}, message {id}{.attr}; ..."
  kUnsupportedTerm,        // "unsupported Fluent term {id} in {origin}; use CatalogCompiler ..."
  kDuplicateMessage,       // "duplicate Fluent message ID {id} in {origin}"
  kDuplicateAttribute,     // "duplicate Fluent attribute {attr} on message {id} in {origin}"
  kBidiControl,            // "authored bidi-control character in {origin}, message {id}{.attr}"
  kUnknownMessage,         // "unknown Fluent message ID {id}"
  kMissingPart,            // "message {id} has no main value" / "... has no attribute {attr}"
};

struct TextCatalogError {
  TextCatalogErrorKind kind;
  std::string message;  // the filled-in template: the whole text of the ValueError
};

template <typename T>
using TextCatalogResult = support::Result<T, TextCatalogError>;

// One message as entries() lists it.
struct TextCatalogEntry {
  std::string message_id;
  bool has_value = false;                    // false: the message has attributes only
  std::vector<std::string> attribute_names;  // byte-wise order, no repeats
};

class TextCatalog {
 public:
  // Checks `locale` (a BCP 47 locale identifier, canonicalised by the CLDR aliases) and then
  // `source`, in that order; `origin` names the source in the messages. The first failure ends
  // the build and nothing of it is kept.
  static TextCatalogResult<TextCatalog> build(std::string_view locale, std::string_view source, std::string origin);

  const std::string& origin() const { return origin_; }
  // The canonical language identifier of the locale: language, script, region and variants, with
  // the extensions dropped ("de-DE" for "de-DD-u-co-phonebk").
  const std::string& language_id() const { return language_id_; }

  // Every message in byte-wise order of identifier.
  std::vector<TextCatalogEntry> entries() const;

  // The text of the message's value, or of its attribute `attribute`. The view lives as long as
  // the catalog. Fails with kUnknownMessage or kMissingPart.
  TextCatalogResult<std::string_view> format(std::string_view message_id,
                                             std::optional<std::string_view> attribute) const;

 private:
  struct Message {
    std::optional<std::string> value;
    std::map<std::string, std::string, std::less<>> attributes;  // name -> text
  };

  std::string origin_;
  std::string language_id_;
  std::map<std::string, Message, std::less<>> messages_;  // byte-wise order of identifier
};

}  // namespace yelmo::i18n
