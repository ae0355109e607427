// Building the browser artifact (browser_artifact.h): select the outputs, partition them by the
// bundle locale that holds their compiled entries, cut each bundle down to the closure of its
// selected entries, then write the revision payload and the document.
#include "i18n/compiler/browser_artifact.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "i18n/compiler/pattern_walk.h"
#include "i18n/fluent/parse_error_list.h"
#include "i18n/fluent/parser.h"
#include "i18n/format/format_error.h"
#include "support/byte_buffer.h"
#include "support/json_writer.h"
#include "support/sha256.h"

namespace yelmo::i18n::compiler {
namespace {

using format::debug_quoted;
using support::ByteBuffer;
using support::JsonArrayWriter;
using support::JsonObjectWriter;

// Both members may be left out of the request; a one-letter name keeps the presence row below as
// short as the name row it runs parallel to.
constexpr Presence D = Presence::kDefaulted;
// The position of a name here is the index handed to the lambda in
// browser_artifact_request_deserialize, 0 for outputs and 1 for messages. Reordering the names
// without changing that lambda would swap the two lists.
constexpr std::string_view kRequestNames[] = {"outputs", "messages"};
constexpr Presence kRequestPresence[] = {D, D};
constexpr RecordShape kRequestShape{"struct BrowserArtifactRequest", "struct BrowserArtifactRequest with 2 elements",
                                    kRequestNames, kRequestPresence};

constexpr std::string_view kBundleCode = "I18N_BROWSER_BUNDLE";

// One output of the message map.
struct BrowserMessage {
  // The key into the catalog's artifacts, which need not equal the requested locale; the outputs
  // of one request can therefore fall into several bundles.
  std::string bundle_locale;
  std::string internal_id;
  TextMap contract;
};
using BrowserMessageMap = std::map<std::string, BrowserMessage>;

using LocaleOutputs = std::map<std::string, ManifestEntry>;

JsonResult<std::vector<std::string>> read_texts(JsonReader& reader) {
  return read_sequence_value<std::string>(reader, read_text);
}

// The first key at or after `from` that is `id` itself or begins with `id` and "."; keys that
// merely begin with `id` ("welcome-back" for "welcome") sort among them and are skipped.
LocaleOutputs::const_iterator next_message_output(LocaleOutputs::const_iterator from, LocaleOutputs::const_iterator end,
                                                  std::string_view id) {
  for (; from != end; ++from) {
    std::string_view key = from->first;
    if (!key.starts_with(id)) return end;  // every key beginning with `id` lies in one run
    // The size test comes first so that key[id.size()] is read only when the key is longer than
    // the id. For "welcome" the sorted run is "welcome", "welcome-back", "welcome.title": the
    // first and last are returned, and the middle one is stepped over because '-' follows the id.
    if (key.size() == id.size() || key[id.size()] == '.') return from;
  }
  return end;
}

I18nError browser_missing_bundle_error(std::string_view bundle_locale) {
  return I18nError::of(kBundleCode, "browser partition refers to missing bundle " + debug_quoted(bundle_locale));
}

// Adds the identifier of every message reference in `pattern` (an attribute reference gives the
// message identifier alone).
void collect_expression_names(const fluent::Pattern& pattern, std::set<std::string>& names) {
  for_each_inline_expression(pattern, [&](const fluent::InlineExpression& expression) {
    // Other kinds of expression add no name here. Term references are among them, which fits the
    // closure below: it accepts only bundles made up of messages.
    if (const auto* reference = std::get_if<fluent::MessageReference>(&expression.node)) {
      names.emplace(reference->id.name.view());
    }
  });
}

void walk_pattern_expressions(const fluent::Message& message, std::set<std::string>& names) {
  // The cut keeps an entry whole, attributes included, so references made from attributes must be
  // followed as well as those from the value. A message with attributes alone has no value to
  // walk.
  if (message.value) collect_expression_names(*message.value, names);
  for (const fluent::Attribute& attribute : message.attributes) collect_expression_names(attribute.value, names);
}

// One message entry of a compiled bundle.
struct BundleEntry {
  std::string id;
  uint32_t start = 0;  // of its identifier
  uint32_t end = 0;    // the next entry's identifier, or the end of the text
  std::set<std::string> references;
};

void write_message_map(const BrowserMessageMap& messages, ByteBuffer& out) {
  JsonObjectWriter object = JsonObjectWriter::open(out);
  for (const auto& [output, message] : messages) {
    JsonObjectWriter entry = JsonObjectWriter::open(object.member(output));
    support::json_write_string(entry.member("bundle_locale"), message.bundle_locale);
    support::json_write_string(entry.member("internal_id"), message.internal_id);
    write_text_map(message.contract, entry.member("contract"));
    entry.close();
  }
  object.close();
}

}  // namespace

JsonResult<BrowserArtifactRequest> browser_artifact_request_deserialize(std::string_view json) {
  JsonReader reader(json);
  auto request = read_record_into<BrowserArtifactRequest>(
      reader, kRequestShape, [](JsonReader& rr, BrowserArtifactRequest& record, size_t index) -> JsonResult<Unit> {
        if (index == 0) return assign(record.outputs, read_texts(rr));
        return assign(record.messages, read_texts(rr));
      });
  if (!request.ok()) return request;
  // Without this check a request followed by further text, such as a second record, would be
  // accepted on the strength of the first.
  if (auto end = reader.expect_end(); !end.ok()) return support::unexpected(std::move(end).error());
  return request;
}

// Works in three passes: give each entry a byte range and its references, mark what the roots
// reach with a work list, then copy the marked ranges. Empty roots mark nothing and give an empty
// string, but the bundle must still parse.
I18nResult<std::string> cut_browser_bundle(std::string_view bundle_text, const std::set<std::string>& roots) {
  auto parsed = fluent::parse_resource(bundle_text);
  if (!parsed.ok()) {
    return i18n_fail(kBundleCode, "could not parse checked browser bundle: source of " +
                                      std::to_string(parsed.error().size) + " bytes is too large");
  }
  const fluent::Resource& resource = parsed.value();
  // A successful parse result only means that the text was not too large; syntax errors are listed
  // in the resource and need this second test.
  if (!resource.errors.empty()) {
    return i18n_fail(kBundleCode, "could not parse checked browser bundle: " + fluent::parse_errors_debug(resource));
  }
  std::vector<BundleEntry> entries;
  entries.reserve(resource.body.size());
  for (const fluent::Entry& entry : resource.body) {
    const auto* message = std::get_if<fluent::Message>(&entry.node);
    // Ranges are made for messages alone. A term or a standalone comment would have no range of
    // its own, and its text would be copied as the tail of the message before it, so such a bundle
    // is refused.
    if (message == nullptr) return i18n_fail(kBundleCode, "checked browser bundle contains a non-message entry");
    BundleEntry& record = entries.emplace_back();
    record.id = std::string(message->id.name.view());
    record.start = message->id.span.start;
    walk_pattern_expressions(*message, record.references);
  }
  // Each end is taken from the next entry's start, so the entries must be in text order before the
  // ends are filled in.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const BundleEntry& a, const BundleEntry& b) { return a.start < b.start; });
  // With identifiers at bytes 0, 14 and 30 of a 50-byte text the ranges are 0 to 14, 14 to 30 and
  // 30 to 50, ends excluded. Text before the first identifier belongs to no range and is not
  // copied.
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].end = i + 1 < entries.size() ? entries[i + 1].start : static_cast<uint32_t>(bundle_text.size());
  }
  // An identifier defined twice is served by its first entry, as a Fluent bundle would.
  std::map<std::string_view, size_t> index;
  // emplace leaves an existing key alone, which is what keeps the first definition. The keys are
  // views into the ids held by `entries`, so that vector must not grow or be reordered from here
  // on.
  for (size_t i = 0; i < entries.size(); ++i) index.emplace(entries[i].id, i);

  std::vector<bool> visited(entries.size(), false);
  // Tracks names already expanded, so that two messages referring to each other do not keep the
  // loop running. `visited` is separate because it marks positions in `entries`, which the copying
  // pass needs.
  std::set<std::string_view> seen;
  std::vector<std::string_view> stack(roots.begin(), roots.end());
  while (!stack.empty()) {
    std::string_view id = stack.back();
    stack.pop_back();
    if (!seen.insert(id).second) continue;
    auto found = index.find(id);
    // This catches a root as well as a reference: an internal id from the manifest with no entry
    // in the bundle ends here too.
    if (found == index.end()) {
      return i18n_fail(kBundleCode, "browser bundle closure refers to missing internal message " + debug_quoted(id));
    }
    visited[found->second] = true;
    const std::set<std::string>& references = entries[found->second].references;
    stack.insert(stack.end(), references.begin(), references.end());
  }
  std::string out;
  // Going through positions rather than the order of discovery makes the result independent of the
  // walk: if the root c refers to an earlier a, the text of a still comes first.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (visited[i]) out.append(bundle_text.substr(entries[i].start, entries[i].end - entries[i].start));
  }
  return out;
}

I18nResult<std::string> build_browser_artifact(const VerifiedArtifact& catalog, std::string_view locale,
                                               std::string_view request_json) {
  auto request = browser_artifact_request_deserialize(request_json);
  if (!request.ok()) {
    return i18n_fail("I18N_BROWSER_REQUEST_JSON", "invalid browser artifact request: " + request.error().describe());
  }
  auto manifest = catalog.manifest.find(std::string(locale));
  if (manifest == catalog.manifest.end()) {
    return i18n_fail("I18N_BROWSER_LOCALE", "browser artifact locale " + debug_quoted(locale) + " is not compiled");
  }
  const LocaleOutputs& outputs = manifest->second;

  std::set<std::string> selected;
  for (const std::string& output : request->outputs) {
    // The insert doubles as the repeat test, so this loop must run while `selected` holds nothing
    // but listed outputs.
    if (output.empty() || !selected.insert(output).second) {
      return i18n_fail("I18N_BROWSER_OUTPUT", "browser output " + debug_quoted(output) + " is empty or repeated");
    }
  }
  std::set<std::string_view> messages_seen;
  for (const std::string& message : request->messages) {
    if (message.empty() || !messages_seen.insert(message).second) {
      return i18n_fail("I18N_BROWSER_MESSAGE", "browser message " + debug_quoted(message) + " is empty or repeated");
    }
    // lower_bound lands on the message's own key or, when it has only attributes, at or before its
    // first "id." key; the helper then skips lookalikes.
    auto key = next_message_output(outputs.lower_bound(message), outputs.end(), message);
    if (key == outputs.end()) {
      return i18n_fail("I18N_BROWSER_MESSAGE", "unknown browser message " + debug_quoted(message) + " for locale " +
                                                   debug_quoted(locale));
    }
    for (; key != outputs.end(); key = next_message_output(std::next(key), outputs.end(), message)) {
      // An output that was also listed by itself is simply kept once. Asking for output
      // "welcome.title" and message "welcome" together is therefore valid, which would fail as a
      // repeat if this loop ran before the one above.
      selected.insert(key->first);
    }
  }

  // An empty request leaves both maps empty and still yields a complete document with its own
  // revision.
  std::map<std::string, std::set<std::string>> partitions;
  BrowserMessageMap message_map;
  for (const std::string& output : selected) {
    // Listed outputs are looked up only now, so of several unknown ones the first in key order is
    // reported, and a bad message name is reported before them. Names added by the message loop
    // came from `outputs` and cannot fail here.
    auto entry = outputs.find(output);
    if (entry == outputs.end()) {
      return i18n_fail("I18N_BROWSER_OUTPUT", "unknown browser output " + debug_quoted(output) + " for locale " +
                                                  debug_quoted(locale));
    }
    const ManifestEntry& e = entry->second;
    // Outputs sharing an internal id become one root, while each keeps its own entry in the
    // message map.
    partitions[e.bundle_locale].insert(e.internal_id);
    message_map.emplace(output, BrowserMessage{e.bundle_locale, e.internal_id, e.contract});
  }

  TextMap bundles;
  for (const auto& [bundle_locale, ids] : partitions) {
    auto text = catalog.artifacts.find(bundle_locale);
    if (text == catalog.artifacts.end()) return support::unexpected(browser_missing_bundle_error(bundle_locale));
    auto cut = cut_browser_bundle(text->second, ids);
    if (!cut.ok()) return support::unexpected(std::move(cut).error());
    bundles.emplace(bundle_locale, std::move(cut).value());
  }

  // The message map and the bundles are written once and spliced into both documents.
  ByteBuffer messages_json;
  write_message_map(message_map, messages_json);
  ByteBuffer bundles_json;
  write_text_map(bundles, bundles_json);

  // The revision is the digest of this array, whose items are told apart by position alone. A
  // member added to the document has to be added here too, or its changes would leave the revision
  // as it was.
  ByteBuffer payload;
  JsonArrayWriter array(payload);
  support::json_write_unsigned(array.item(), kBrowserArtifactSchemaVersion);
  support::json_write_string(array.item(), kBrowserRuntime);
  support::json_write_string(array.item(), catalog.revision);
  support::json_write_string(array.item(), catalog.formats_revision);
  support::json_write_string(array.item(), locale);
  array.item().append(messages_json.view());
  array.item().append(bundles_json.view());
  array.close();
  const std::string revision = support::sha256_hex(payload.view());

  // The document repeats the payload's values and adds eight member names and a quoted 64-digit
  // revision, about 180 bytes, which the extra 256 covers.
  ByteBuffer out(payload.size() + 256);
  JsonObjectWriter document = JsonObjectWriter::open(out);
  support::json_write_unsigned(document.member("schema_version"), kBrowserArtifactSchemaVersion);
  support::json_write_string(document.member("runtime"), kBrowserRuntime);
  support::json_write_string(document.member("catalog_revision"), catalog.revision);
  support::json_write_string(document.member("formats_revision"), catalog.formats_revision);
  support::json_write_string(document.member("requested_locale"), locale);
  document.member("messages").append(messages_json.view());
  document.member("bundles").append(bundles_json.view());
  support::json_write_string(document.member("revision"), revision);
  document.close();
  return std::string(out.view());
}

}  // namespace yelmo::i18n::compiler
