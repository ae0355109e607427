// Message resolution (message_resolution.h).
#include "i18n/runtime/message_resolution.h"

#include <set>

#include "i18n/argument_forms.h"
#include "support/debug_form.h"
#include "support/json_writer.h"

namespace yelmo::i18n::runtime {
namespace {

// The wire types a declared source type accepts, and the check of its values.
struct WireRule {
  // The type name as the parameter's metadata spells it, which can differ from the wire name:
  // "Decimal" is sent as "decimal".
  std::string_view declared;
  std::string_view wire;  // empty for scalar: "str", "int" or "decimal"
  // Null for scalar, where check_argument picks the check from the wire type that actually
  // arrived.
  bool (*check)(std::string_view);
};

// Text has no format of its own to check; the bidi and paragraph checks in check_argument still
// apply to it.
bool any_value(std::string_view) { return true; }

constexpr WireRule kWireRules[] = {
    {"str", "str", any_value},
    {"int", "int", is_int_text},
    {"Decimal", "decimal", is_decimal_text},
    {"datetime", "datetime", is_datetime_text},
    {"Slot", "slot", is_slot_marker},
    {"scalar", "", nullptr},
};

// Matches the exact spelling, case included. The pointer leads into the constant table and stays
// valid; null means an unsupported type.
const WireRule* wire_rule(std::string_view declared) {
  for (const WireRule& rule : kWireRules) {
    if (rule.declared == declared) return &rule;
  }
  return nullptr;
}

// The value check of a scalar's actual wire type, or null when the type is not a safe scalar.
bool (*scalar_check(std::string_view wire))(std::string_view) {
  // Only these three wire types pass as a scalar; a datetime or slot argument gets null and is
  // refused as a tag error.
  if (wire == "str") return any_value;
  if (wire == "int") return is_int_text;
  if (wire == "decimal") return is_decimal_text;
  return nullptr;
}

std::string variable(std::string_view name) { return "$" + std::string(name); }

// The checks run in a fixed order, which decides the error code when several would fail: declared
// type, wire type, bidi controls, paragraph boundary, then the value's own form.
I18nResult<support::Unit> check_argument(const std::string& name, const ParameterMetadata& parameter,
                                         const TaggedArg& arg) {
  const WireRule* rule = wire_rule(parameter.type_name);
  if (rule == nullptr) {
    return i18n_fail("I18N_ARGUMENT_TYPE_UNSUPPORTED",
                     "unsupported source type " + parameter.type_name + " for " + variable(name));
  }
  bool (*check)(std::string_view) = rule->check;
  if (rule->check == nullptr) {
    check = scalar_check(arg.type);
    if (check == nullptr) {
      return i18n_fail("I18N_ARGUMENT_TAG", variable(name) + " expects a safe scalar wire type, got " + arg.type);
    }
  } else if (arg.type != rule->wire) {
    return i18n_fail("I18N_ARGUMENT_TAG",
                     variable(name) + " expects wire type " + std::string(rule->wire) + ", got " + arg.type);
  }
  // This and the paragraph check cover every wire type and come before the value check, which
  // accepts any "str".
  if (contains_bidi_control(arg.value)) {
    return i18n_fail("I18N_ARGUMENT_BIDI", variable(name) + " contains a prohibited bidi-control character");
  }
  if (contains_paragraph_boundary(arg.value)) {
    return i18n_fail("I18N_ARGUMENT_PARAGRAPH", variable(name) + " contains a paragraph boundary");
  }
  if (!check(arg.value)) {
    return i18n_fail("I18N_ARGUMENT_VALUE",
                     variable(name) + " has an invalid " + parameter.type_name + " wire value");
  }
  return support::Unit{};
}

// Walks both containers in step, so it needs them to iterate in the same key order. Comparing the
// sizes first keeps `arg` from running past the end.
bool same_names(const ParameterInterface& declared, const TaggedArgs& given) {
  if (declared.size() != given.size()) return false;
  auto arg = given.begin();
  for (const auto& entry : declared) {
    if (entry.first != arg->first) return false;
    ++arg;
  }
  return true;
}


}  // namespace

// Renders names for error messages as a braced, comma-separated list, "{}" when empty. Map entries
// contribute their key, plain set items themselves.
template <typename Names>
std::string name_set_text(const Names& names) {
  std::string out = "{";
  bool first = true;
  for (const auto& item : names) {
    if (!first) out += ", ";
    first = false;
    if constexpr (requires { item.first; }) {
      support::append_debug_text(out, item.first);
    } else {
      support::append_debug_text(out, item);
    }
  }
  return out + "}";
}

// The template's body is in this source file, so each type that other files use needs an
// instantiation here, or linking fails.
template std::string name_set_text(const ParameterInterface&);
template std::string name_set_text(const TaggedArgs&);
template std::string name_set_text(const std::set<std::string, std::less<>>&);

// The locale must match a manifest key exactly; no fallback is tried here. An attribute is joined
// with a dot, so "save" with "title" looks up "save.title". The returned entry points into the
// manifest and must not outlive it.
I18nResult<OutputEntry> find_output(const Manifest& manifest, std::string_view locale, std::string_view message_id,
                                    std::optional<std::string_view> attribute) {
  OutputEntry out{std::string(message_id), nullptr};
  if (attribute) {
    out.key.push_back('.');
    out.key.append(*attribute);
  }
  auto outputs = manifest.find(std::string(locale));
  if (outputs != manifest.end()) {
    auto found = outputs->second.find(out.key);
    if (found != outputs->second.end()) {
      out.entry = &found->second;
      return out;
    }
  }
  // An unknown locale and an unknown output give the same error, told apart only by the texts in
  // it.
  return i18n_fail("I18N_OUTPUT_MISSING", "no compiled output " + out.key + " for " + std::string(locale));
}

I18nResult<TaggedArgs> read_message_args(std::string_view args_json) {
  auto args = read_tagged_args_json(args_json);
  if (!args) return i18n_fail("I18N_ARGUMENT_JSON", "invalid message args: " + args.error().describe());
  return std::move(args).value();
}

I18nResult<Resolution> resolve_message(const ResolutionSource& catalog, std::string_view locale,
                                       std::string_view message_id, std::string_view args_json,
                                       std::optional<std::string_view> attribute) {
  // The output is looked up before the arguments are read, so a missing message is reported even
  // when args_json is invalid too.
  auto output = find_output(catalog.manifest, locale, message_id, attribute);
  if (!output) return support::unexpected(std::move(output).error());
  const ManifestEntry& entry = *output->entry;

  auto args = read_message_args(args_json);
  if (!args) return support::unexpected(std::move(args).error());
  // Must precede the loop below, which advances `arg` beside the interface without testing for the
  // end.
  if (!same_names(entry.interface, *args)) {
    return i18n_fail("I18N_ARGUMENT_SET", "message " + output->key + " expected args " +
                                              name_set_text(entry.interface) + ", got " + name_set_text(*args));
  }

  fluent::FluentArgs values;
  auto arg = args->begin();
  for (const auto& [name, parameter] : entry.interface) {  // same names, same order
    if (auto checked = check_argument(name, parameter, arg->second); !checked) {
      return support::unexpected(std::move(checked).error());
    }
    // Numbers and datetimes are handed over as text too. The value is moved out of `args`, so it
    // has to be checked first and cannot be read from there again.
    values.emplace(name, fluent::FluentValue::of_text(std::move(arg->second.value)));
    ++arg;
  }

  // From here on a failure means that the manifest and the bundles disagree, not that the caller
  // passed bad input; hence the I18N_ARTIFACT codes.
  auto bundle = catalog.bundles.find(entry.bundle_locale);
  if (bundle == catalog.bundles.end()) return i18n_fail("I18N_ARTIFACT_BUNDLE", "manifest points to a missing bundle");
  const fluent::Message* message = bundle->second->message(entry.internal_id);
  if (message == nullptr) return i18n_fail("I18N_ARTIFACT_MESSAGE", "manifest points to a missing message");
  if (!message->value) return i18n_fail("I18N_ARTIFACT_VALUE", "linked internal message has no value");

  std::vector<std::string> errors;
  Resolution resolution;
  resolution.text = bundle->second->format_pattern(*message->value, values, errors);
  // One formatting error discards the whole text, so a caller never receives a partly formatted
  // message.
  if (!errors.empty()) return i18n_fail("I18N_FORMAT", "message format failed: " + fluent::error_list_text(errors));
  resolution.requested_locale = std::string(locale);
  resolution.selected_locale = entry.bundle_locale;
  resolution.owner = entry.owner;
  resolution.owner_source_locale = entry.owner_source_locale;
  resolution.selected_layer = entry.selected_layer;
  resolution.selected_path = entry.selected_path;
  // A request for "de-AT" whose entry names the bundle "de" reports true.
  resolution.used_fallback = entry.bundle_locale != locale;
  return resolution;
}

// Adds its members to an object that the caller has opened and must close, so other members can
// stand beside them. The call order is the member order in the output.
void write_resolution_provenance(support::JsonObjectWriter& object, const Resolution& resolution) {
  support::json_write_string(object.member("requested_locale"), resolution.requested_locale);
  support::json_write_string(object.member("selected_locale"), resolution.selected_locale);
  support::json_write_string(object.member("owner"), resolution.owner);
  support::json_write_string(object.member("owner_source_locale"), resolution.owner_source_locale);
  support::json_write_string(object.member("selected_layer"), resolution.selected_layer);
  support::json_write_string(object.member("selected_path"), resolution.selected_path);
  support::json_write_bool(object.member("used_fallback"), resolution.used_fallback);
}

std::string write_resolution_json(const Resolution& resolution) {
  support::ByteBuffer out(256 + resolution.text.size());
  auto object = support::JsonObjectWriter::open(out);
  support::json_write_string(object.member("text"), resolution.text);
  write_resolution_provenance(object, resolution);
  // The object has to be closed before the buffer is copied, or the JSON would lack its end.
  object.close();
  return std::string(out.view());
}

}  // namespace yelmo::i18n::runtime
