// The runtime bundle and its four functions (runtime_bundle.h).
#include "i18n/runtime/runtime_bundle.h"

#include <unicode/plurrule.h>

#include "i18n/argument_forms.h"
#include "i18n/fluent/parse_error_list.h"
#include "i18n/fluent/parser.h"
#include "i18n/format/exact_decimal.h"
#include "i18n/format/format_locale.h"
#include "i18n/format/icu_text.h"
#include "i18n/format/number_format.h"
#include "i18n/runtime/exact_plural_rules.h"
#include "support/internal_fault.h"

namespace yelmo::i18n::runtime {
namespace {

using fluent::FluentValue;
using fluent::NamedValue;
using Positional = std::span<const FluentValue>;
using Named = std::span<const NamedValue>;

// Takes the first positional argument as text; further ones are ignored. An empty list gives no
// text, which the callers turn into an error value.
std::optional<std::string> first_text(Positional positional) {
  if (positional.empty()) return std::nullopt;
  return fluent::fluent_value_text(positional.front());
}

std::string isolated(std::string_view text) {
  std::string out;
  // The two isolation marks take three UTF-8 bytes each, hence 6.
  out.reserve(text.size() + 6);
  out.append(fluent::kFirstStrongIsolate);
  out.append(text);
  out.append(fluent::kPopDirectionalIsolate);
  return out;
}

// Refuses bidi controls and paragraph boundaries before isolating, because a U+2069 or a paragraph
// end inside the text would close the isolate early and let its direction affect the words around
// it.
FluentValue yelmo_text(Positional positional, Named named) {
  if (!named.empty()) return FluentValue::error();
  auto text = first_text(positional);
  if (!text || contains_bidi_control(*text) || contains_paragraph_boundary(*text)) return FluentValue::error();
  return FluentValue::of_text(isolated(*text));
}

// Accepts just text with the form of a marker, so an ordinary argument cannot pass through here
// unisolated. Isolation marks would be left behind at the edges of the neighbouring text segments
// once the marker is cut out.
FluentValue slot(Positional positional, Named named) {
  if (!named.empty()) return FluentValue::error();
  auto text = first_text(positional);
  if (!text || !is_slot_marker(*text)) return FluentValue::error();
  return FluentValue::of_text(std::move(*text));
}

// Holds its own copies, so the registered function does not depend on the caller's registry or
// strings staying alive.
struct NumberState {
  std::string formats_revision;
  FormatRegistrySpec formats;
  std::string locale;  // the bundle locale as text
  std::shared_ptr<const format::FormatCache> cache;  // the catalog's, or null
};

FluentValue number(const NumberState& state, Positional positional, Named named) {
  auto value = first_text(positional);
  if (!value) return FluentValue::error();
  // Exactly one named argument, `profile`, is accepted; a missing, additional or differently named
  // one is an error value.
  if (named.size() != 1 || named.front().name != "profile") return FluentValue::error();
  auto profile = fluent::fluent_value_text(named.front().value);
  if (!profile) return FluentValue::error();
  auto formatted = format::format_number_by_profile(state.formats.number, state.locale, *profile, *value,
                                                      state.cache.get());
  if (!formatted) return FluentValue::error();
  return FluentValue::of_text(isolated(*formatted));
}

// Both rule sets are loaded while the bundle is built, so choosing a mode during a call needs no
// loading that could fail.
struct PluralState {
  ExactPluralRules cardinal;
  ExactPluralRules ordinal;
};

// Turns a number into the selector of a numeric select: first the exact variants in their written
// order, then the category from the cardinal or ordinal rules. An unusable argument gives an error
// value.
FluentValue plural(const PluralState& state, Positional positional, Named named) {
  const FluentValue* exact = nullptr;
  const FluentValue* mode = nullptr;
  // Named arguments may come in any order, and a repeated name keeps its last value. An unknown
  // name is refused.
  for (const NamedValue& argument : named) {
    if (argument.name == "exact") {
      exact = &argument.value;
    } else if (argument.name == "mode") {
      mode = &argument.value;
    } else {
      return FluentValue::error();
    }
  }
  auto value = first_text(positional);
  if (!value) return FluentValue::error();
  std::optional<std::string> exact_text;
  if (exact != nullptr) {
    exact_text = fluent::fluent_value_text(*exact);
    if (!exact_text) return FluentValue::error();
  }
  std::string mode_text = "cardinal";
  if (mode != nullptr) {
    auto text = fluent::fluent_value_text(*mode);
    if (!text) return FluentValue::error();
    mode_text = std::move(*text);
  }
  // The canonical form serves the comparison with exact variants; the plural operands further down
  // use the value as written.
  auto canonical = canonical_decimal_text(*value);
  if (!canonical) return FluentValue::error();

  if (exact_text) {
    // "value:key" pairs separated by ","; an exact match wins over the plural rules.
    std::string_view rest = *exact_text;
    // With exact "0:none,1:one" and value 1, the first piece compares 0 with 1 and is dropped
    // together with its comma; the second matches and gives "one".
    while (true) {
      const size_t comma = rest.find(',');
      // For the last piece `comma` is npos, and substr then takes all that remains.
      const std::string_view piece = rest.substr(0, comma);
      const size_t colon = piece.find(':');
      // A piece without a colon is an error once it is reached; a match in an earlier piece
      // returns before that.
      if (colon == std::string_view::npos) return FluentValue::error();
      // `canonical` is set at this point, so a piece whose number cannot be read yields an empty
      // optional and simply does not match. Just the first colon splits, so the key may itself
      // contain colons.
      if (canonical_decimal_text(piece.substr(0, colon)) == canonical) {
        return FluentValue::of_text(std::string(piece.substr(colon + 1)));
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }

  // The mode is checked after the exact variants, so an unknown mode goes unnoticed when one of
  // them matches.
  const ExactPluralRules* rules = nullptr;
  if (mode_text == "cardinal") {
    rules = &state.cardinal;
  } else if (mode_text == "ordinal") {
    rules = &state.ordinal;
  } else {
    return FluentValue::error();
  }
  // The operands of the value as written ("1.0" keeps its fraction digit), digit for digit.
  auto operands = plural_operands(*value);
  if (!operands) return FluentValue::error();
  return FluentValue::of_text(rules->select(*operands));
}

I18nResult<ExactPluralRules> load_bundle_plural_rules(const icu::Locale& locale, UPluralType type, std::string_view kind,
                                               std::string_view locale_text) {
  auto failure = [&](const std::string& reason) {
    return i18n_fail("I18N_PLURAL_DATA",
                     "could not load " + std::string(kind) + " plural rules for " + std::string(locale_text) + ": " + reason);
  };
  auto loaded = load_plural_rules(locale, type);
  if (!loaded) return failure(loaded.error());
  return std::move(loaded).value();
}

void register_function(fluent::FluentBundle& bundle, std::string name, fluent::FluentFunction function) {
  // Built before `name` is moved into the bundle, since the message still needs it.
  const std::string fault = name + " registration failed";
  if (!bundle.add_function(std::move(name), std::move(function))) throw support::InternalFault(fault);
}

// The BCP 47 text of a parsed locale, in the locale library's normal casing.
std::string locale_text(const icu::Locale& locale, std::string_view fallback) {
  UErrorCode status = U_ZERO_ERROR;
  std::string out = locale.toLanguageTag<std::string>(status);
  // If the locale has no usable language tag, the text given by the caller stands in for it.
  if (U_FAILURE(status) || out.empty()) return std::string(fallback);
  return out;
}


}  // namespace

I18nResult<support::Unit> build_runtime_bundle(fluent::FluentBundle& bundle, const icu::Locale& locale,
                                               const FormatRegistrySpec& formats, std::string_view formats_revision,
                                               std::shared_ptr<const format::FormatCache> cache) {
  register_function(bundle, "YELMO_TEXT", yelmo_text);
  register_function(bundle, "SLOT", slot);
  // The state sits behind a shared pointer to const that the lambda captures, so copies of the
  // function share it and it lives as long as they do.
  auto number_state = std::make_shared<const NumberState>(
      NumberState{std::string(formats_revision), formats, bundle.locale(), std::move(cache)});
  register_function(bundle, "NUMBER", [number_state](Positional positional, Named named) {
    return number(*number_state, positional, named);
  });
  // Both kinds are loaded before YELMO_PLURAL is registered. On failure the bundle already has the
  // other three functions, so it must be discarded: a second attempt on it would hit names already
  // taken.
  auto cardinal = load_bundle_plural_rules(locale, UPLURAL_TYPE_CARDINAL, "cardinal", bundle.locale());
  if (!cardinal) return support::unexpected(std::move(cardinal).error());
  auto ordinal = load_bundle_plural_rules(locale, UPLURAL_TYPE_ORDINAL, "ordinal", bundle.locale());
  if (!ordinal) return support::unexpected(std::move(ordinal).error());
  auto plural_state = std::make_shared<const PluralState>(
      PluralState{std::move(cardinal).value(), std::move(ordinal).value()});
  register_function(bundle, "YELMO_PLURAL", [plural_state](Positional positional, Named named) {
    return plural(*plural_state, positional, named);
  });
  return support::Unit{};
}

I18nResult<support::Unit> RuntimeBundleBuilder::add_bundle(std::string_view locale_key,
                                                           std::string_view fluent_source,
                                                           const FormatRegistrySpec& formats,
                                                           std::string_view formats_revision) {
  auto parsed = format::parse_bcp47_locale(locale_key);
  if (!parsed) {
    return i18n_fail("I18N_ARTIFACT_LOCALE",
                     "invalid artifact locale " + std::string(locale_key) + ": " + parsed.error());
  }
  const icu::Locale& locale = parsed->icu;
  auto bundle = std::make_shared<fluent::FluentBundle>(locale_text(locale, locale_key));
  // The functions add their own isolation marks where wanted; automatic ones would double them and
  // also surround Slot markers.
  bundle->set_use_isolating(false);
  if (auto built = build_runtime_bundle(*bundle, locale, formats, formats_revision, cache_); !built) return built;

  auto resource = fluent::parse_resource(fluent_source);
  if (!resource) {
    return i18n_fail("I18N_ARTIFACT_SOURCE", "invalid linked artifact: [source of " +
                                                 std::to_string(resource.error().size) + " bytes is too large]");
  }
  // The parser can return a resource together with errors; even one of them rejects the whole
  // source.
  if (!resource->errors.empty()) {
    return i18n_fail("I18N_ARTIFACT_SOURCE", "invalid linked artifact: " + fluent::parse_errors_debug(*resource));
  }
  if (auto conflicts = bundle->add_resource(std::move(resource).value()); !conflicts.empty()) {
    return i18n_fail("I18N_ARTIFACT_CONFLICT", "artifact resource conflict: " + fluent::error_list_text(conflicts));
  }
  // Reached after all steps succeed, so a failed call leaves the map as it was. The key is the
  // artifact's own spelling, not the normalised tag given to the bundle, and lookups have to use
  // it. Adding the same key again replaces the bundle.
  bundles_.insert_or_assign(std::string(locale_key), std::move(bundle));
  return support::Unit{};
}

// False for an unknown locale key, an unknown id and a message without a value of its own, such as
// one with attributes alone.
bool RuntimeBundleBuilder::has_message_value(std::string_view locale_key, std::string_view id) const {
  auto found = bundles_.find(locale_key);
  if (found == bundles_.end()) return false;
  const fluent::Message* message = found->second->message(id);
  return message != nullptr && message->value.has_value();
}

}  // namespace yelmo::i18n::runtime
