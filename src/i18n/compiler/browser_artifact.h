// The browser artifact of one requested locale: the compiled Fluent text of just the messages a
// page asks for, plus everything they reference, cut from the bundles of a verified compiled
// catalog, with the map from public output names to the internal identifiers they were compiled
// under. It is built on request and never cached; maps are written in key order, so the same
// catalog, locale and request always give the same bytes, and the revision is the SHA-256 of a
// compact array of the document's semantic members.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/artifact.h"
#include "i18n/artifact_load.h"
#include "i18n/i18n_error.h"
#include "i18n/json_records.h"

namespace yelmo::i18n::compiler {

// The browser Fluent runtime the bundles are cut for, and the document's schema version.
inline constexpr std::string_view kBrowserRuntime = "@fluent/bundle@0.19.1";
inline constexpr unsigned kBrowserArtifactSchemaVersion = 1;

// The request: public outputs ("id" or "id.attribute") and whole messages (an id standing for the
// message and all its attributes). Both default to empty.
struct BrowserArtifactRequest {
  std::vector<std::string> outputs;
  std::vector<std::string> messages;
};

// Reads the whole request text (a strict record; only white space may follow it).
JsonResult<BrowserArtifactRequest> browser_artifact_request_deserialize(std::string_view json);

// Builds the artifact JSON for `locale` (matched exactly as written against the manifest's
// requested locales). Errors: "I18N_BROWSER_REQUEST_JSON", "I18N_BROWSER_LOCALE",
// "I18N_BROWSER_OUTPUT", "I18N_BROWSER_MESSAGE", and "I18N_BROWSER_BUNDLE" for compiled text that
// breaks the compiler's guarantees (a missing bundle, a bundle that does not parse or holds
// anything but messages, a reference to no entry of its bundle); code and message only.
I18nResult<std::string> build_browser_artifact(const VerifiedArtifact& catalog, std::string_view locale,
                                               std::string_view request_json);

// The entries of `bundle_text` that the ids in `roots` reach through message references, in the
// order of the text, concatenated; each entry runs from its identifier to the next entry's. The
// "I18N_BROWSER_BUNDLE" parse, entry and closure errors as above.
I18nResult<std::string> cut_browser_bundle(std::string_view bundle_text, const std::set<std::string>& roots);

}  // namespace yelmo::i18n::compiler
