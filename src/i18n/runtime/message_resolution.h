// Message resolution: (requested locale, message id, optional attribute, arguments JSON) to the
// formatted text of a public message and its provenance. The locale choice was made by the
// compiler; at run time resolution is a manifest lookup, a strict check of the arguments against
// the output's declared parameters (names, wire types, refused characters, value forms), and one
// format call in the runtime bundle of the selected locale. Every argument reaches the bundle as
// a text value; the compiled text decides how it is shown.
//
// Errors carry a code and a message only. Nothing is cached: a failed call leaves no state.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "i18n/artifact.h"
#include "i18n/i18n_error.h"
#include "i18n/runtime/runtime_bundle.h"
#include "i18n/runtime/tagged_args.h"

namespace yelmo::i18n::runtime {

// What resolution reads of a loaded catalog.
struct ResolutionSource {
  const Manifest& manifest;
  const RuntimeBundleMap& bundles;
  std::string_view compiled_text;  // every bundle's source, for Slot markers that must not occur in it
};

struct Resolution {
  std::string text;
  std::string requested_locale;
  std::string selected_locale;  // the entry's bundle locale
  std::string owner;
  std::string owner_source_locale;
  std::string selected_layer;
  std::string selected_path;
  bool used_fallback = false;  // the selected locale differs from the requested one
};

// The manifest entry of an output: the key is the message id, or "{id}.{attribute}" (an empty
// attribute still adds the dot). Missing: "I18N_OUTPUT_MISSING" "no compiled output {key} for
// {locale}".
struct OutputEntry {
  std::string key;
  const ManifestEntry* entry;
};
I18nResult<OutputEntry> find_output(const Manifest& manifest, std::string_view locale, std::string_view message_id,
                                    std::optional<std::string_view> attribute);

// A set of names as messages quote it: "{", each name in double quotes, ", " between, "}".
template <typename Names>
std::string name_set_text(const Names& names);

// Reads the arguments JSON; failure is "I18N_ARGUMENT_JSON" "invalid message args: {reader error}".
I18nResult<TaggedArgs> read_message_args(std::string_view args_json);

I18nResult<Resolution> resolve_message(const ResolutionSource& catalog, std::string_view locale,
                                       std::string_view message_id, std::string_view args_json,
                                       std::optional<std::string_view> attribute);

// {"text":...,"requested_locale":...,"selected_locale":...,"owner":...,"owner_source_locale":...,
// "selected_layer":...,"selected_path":...,"used_fallback":bool}, compact.
std::string write_resolution_json(const Resolution& resolution);

// The provenance members of that object after "text" (shared with the rich result), written into
// an open object.
void write_resolution_provenance(support::JsonObjectWriter& object, const Resolution& resolution);

}  // namespace yelmo::i18n::runtime
