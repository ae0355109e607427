// The embedded-format plan: hands the bodies of script and style elements to an outside formatter
// (the provider) in two steps. prepare_embedded_plan formats the template structurally and decides
// for each body whether it may be reindented safely; finish_embedded_plan checks the provider's
// replies, puts the formatted bodies back and proves the composed text with the formatter itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "template_formatter/format_error.h"

namespace yelmo::template_formatter {

// Line feeds only, no leading or trailing blank lines, common space/tab indentation removed.
std::string embedded_reindent_body(std::string_view text);
// True when the text holds a token in which line breaks or leading whitespace matter.
bool embedded_has_multiline_sensitive_token(std::string_view text, bool is_css);
// True when the text begins with bytes whose position matters (BOM, "#!", "@charset").
bool embedded_starts_with_sentinel(std::string_view text, bool is_css);

struct EmbeddedFormatRequest {
  std::string region_id;
  std::string language;  // "javascript" or "css"
  std::string context;   // "script-body" or "style-body"
  std::string source;
  std::string normalized_source;
  ByteRange range{0, 0};
  uint32_t indent = 0;
  std::string newline;
};

struct EmbeddedNotice {
  std::string code;
  std::string message;
  std::optional<std::string> region_id;
  std::optional<std::string> language;
};

struct EmbeddedFormatPlan {
  std::string id;  // "sha256:" and 64 lower-case hex digits
  std::string formatted_source;
  std::vector<EmbeddedFormatRequest> requests;
  std::vector<EmbeddedNotice> notices;
};

FormatResult<EmbeddedFormatPlan> prepare_embedded_plan(std::string_view source);

// One provider reply as passed in (statuses and fields are checked by finish_embedded_plan).
struct EmbeddedFormatReply {
  std::string status;
  std::string plan_id;
  std::string region_id;
  std::optional<std::string> text;
  std::optional<std::string> provider;
  std::optional<std::string> message;
};

struct EmbeddedFormatResult {
  std::string text;
  std::vector<EmbeddedNotice> notices;
  std::vector<std::string> providers;  // distinct, sorted by bytes
};

// Every failure has kind ProviderInvalid.
FormatResult<EmbeddedFormatResult> finish_embedded_plan(const EmbeddedFormatPlan& plan,
                                                        const std::vector<EmbeddedFormatReply>& replies);

}  // namespace yelmo::template_formatter
