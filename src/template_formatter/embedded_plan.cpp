// Preparing and finishing the embedded-format plan.
#include "template_formatter/embedded_plan.h"

#include <algorithm>
#include <map>
#include <set>

#include "support/debug_form.h"
#include "support/sha256.h"
#include "template_formatter/newline.h"
#include "template_formatter/source.h"
#include "template_formatter/template_formatter.h"
#include "template_formatter/walk.h"
#include "template_parser/lang/template_language.h"
#include "template_parser/parser.h"

namespace yelmo::template_formatter {
namespace {

namespace tp = template_parser;

// Hashed in front of the formatted text with a NUL byte between them, so the plan id depends on
// nothing else: two sources that format to the same text share an id.
constexpr std::string_view kPlanIdPrefix = "yelmo-embedded-format-plan-v1";

// Language 2 has no name, so its notices carry no language. Callers that dereference the result
// must have ruled out 2 first.
std::optional<std::string> language_name(uint8_t language) {
  if (language == 0) return std::string("javascript");
  if (language == 1) return std::string("css");
  return std::nullopt;
}

// The range is left out for failures that concern the set of replies rather than one body.
FormatError provider_invalid(std::string message, std::optional<ByteRange> range = std::nullopt) {
  return FormatError{range, std::move(message), std::nullopt, FormatErrorKind::ProviderInvalid};
}

// The text between double quotes, with the module's debug escapes.
std::string quoted(std::string_view text) {
  std::string out;
  support::append_debug_text(out, text);
  return out;
}

// Only the haystack is lowered, so a needle holding a capital letter would never match.
bool contains_ignoring_ascii_case(std::string_view haystack, std::string_view lower_needle) {
  std::string lowered = ascii_lower(haystack);
  return lowered.find(lower_needle) != std::string::npos;
}

}  // namespace

FormatResult<EmbeddedFormatPlan> prepare_embedded_plan(std::string_view source) {
  auto formatted = formatter_format_and_verify(source, tp::ParseOptions{});
  if (!formatted.ok()) return format_fail(std::move(formatted).error());
  EmbeddedFormatPlan plan;
  plan.formatted_source = std::move(formatted).value();
  const std::string& text = plan.formatted_source;
  // The formatted text is parsed again because region offsets must index formatted_source, the
  // text that finish_embedded_plan later edits, and not the caller's source.
  auto parsed = tp::parse_template_source(text, tp::select_template_language(tp::TargetLanguage::Python), nullptr);
  if (!parsed.ok()) return format_fail(formatter_error_from_parse_error(parsed.error()));
  auto structural = formatter_plan_structural_edits(text, parsed.value(), {});
  if (!structural.ok()) return format_fail(std::move(structural).error());
  std::string digest_input(kPlanIdPrefix);
  digest_input.push_back('\0');
  digest_input += text;
  plan.id = "sha256:" + support::sha256_hex(digest_input);
  std::string newline(formatter_detect_newline(text));
  size_t number = 0;
  for (const EmbeddedRegion& region : structural->embedded_regions) {
    std::string context = region.element == 0 ? "script-body" : "style-body";
    // The number advances for each region, even one that is then skipped, and is shared by both
    // contexts: script, style, script gives script-body-0, style-body-1, script-body-2. Ids are
    // therefore unique, but may have gaps among the requests.
    std::string region_id = context + "-" + std::to_string(number++);
    auto notice = [&](std::string code, std::string message) {
      plan.notices.push_back(EmbeddedNotice{std::move(code), std::move(message), region_id,
                                            language_name(region.language)});
    };
    // Both ranges are half-open, so touching is not overlap: a body [10, 20) is not suppressed by
    // a protected range [20, 30), but is by [19, 30). This test runs first, so a protected body
    // gets this notice whatever its language.
    bool suppressed = std::any_of(structural->protected_ranges.begin(), structural->protected_ranges.end(),
                                  [&](const ProtectedRange& r) { return region.start < r.end && r.start < region.end; });
    if (suppressed) {
      notice("yelmo.format.embedded-suppressed", "embedded body is protected by a formatter directive");
      continue;
    }
    if (region.language == 2) {
      notice("yelmo.format.embedded-language-unsupported", "embedded body has an alternate or dynamic language");
      continue;
    }
    if (!is_valid_range(text, region.start, region.end) || region.end > text.size()) {
      return format_fail(formatter_span_error("embedded body is not valid UTF-8 source", region.start, region.end));
    }
    std::string_view body = std::string_view(text).substr(region.start, region.end - region.start);
    // The text search adds to has_expression: it also catches delimiters that did not become an
    // expression in the parsed body, comments among them. Even a "{{" inside a JavaScript string
    // is enough to decline the body.
    if (region.has_expression || body.find("{{") != std::string_view::npos ||
        body.find("{#") != std::string_view::npos) {
      notice("yelmo.format.embedded-interpolation-unsupported",
             "embedded body contains Yelmo interpolation or comment syntax without a context-safe placeholder "
             "adapter");
      continue;
    }
    // A blank body yields neither a request nor a notice, since there is nothing to format.
    if (is_html_blank(body)) continue;
    bool is_css = region.language == 1;
    if (embedded_has_multiline_sensitive_token(body, is_css)) {
      notice("yelmo.format.embedded-language-unsupported",
             "embedded body contains a multiline whitespace-sensitive token that cannot be reindented safely");
      continue;
    }
    std::string normalized = embedded_reindent_body(body);
    // The sentinel is looked for after normalising, because removing blank lines and indentation
    // can bring it to the front: "\n  #!x" becomes "#!x".
    if (embedded_starts_with_sentinel(normalized, is_css)) {
      notice("yelmo.format.embedded-language-unsupported",
             "embedded body starts with a position-sensitive language sentinel that cannot be reframed safely");
      continue;
    }
    // The range covers the original body, not the normalised text, as it is what gets replaced.
    // The indent is one step of two deeper than the tag: column 4 gives 6. Dereferencing the
    // language name is valid because language 2 was skipped above.
    plan.requests.push_back(EmbeddedFormatRequest{region_id, *language_name(region.language), context,
                                                  std::string(body), std::move(normalized),
                                                  ByteRange{region.start, region.end}, region.column + 2, newline});
  }
  return plan;
}

FormatResult<EmbeddedFormatResult> finish_embedded_plan(const EmbeddedFormatPlan& plan,
                                                        const std::vector<EmbeddedFormatReply>& replies) {
  // Fields against the status.
  for (const EmbeddedFormatReply& reply : replies) {
    bool output = reply.text || reply.provider;
    if (reply.status == "error") {
      if (output) return format_fail(provider_invalid("an error embedded result cannot carry formatted output"));
      if (!reply.message) return format_fail(provider_invalid("an error embedded result requires a message"));
    } else if (reply.status == "unavailable") {
      if (output) return format_fail(provider_invalid("an unavailable embedded result cannot carry formatted output"));
      if (!reply.message) return format_fail(provider_invalid("an unavailable embedded result requires a message"));
    } else if (reply.status == "unchanged") {
      if (output || reply.message) {
        return format_fail(provider_invalid("an unchanged embedded result cannot carry output fields"));
      }
    } else if (reply.status == "formatted") {
      if (reply.message) return format_fail(provider_invalid("a formatted embedded result cannot carry an error message"));
      if (!reply.text) return format_fail(provider_invalid("a formatted embedded result requires text"));
    } else {
      return format_fail(provider_invalid("unknown embedded result status " + quoted(reply.status)));
    }
  }
  // The keys of both maps are views into the plan and the replies, which outlive the maps because
  // the caller holds them for the whole call.
  std::map<std::string_view, const EmbeddedFormatRequest*> requests;
  for (const EmbeddedFormatRequest& request : plan.requests) requests.emplace(request.region_id, &request);
  if (replies.size() != plan.requests.size()) {
    return format_fail(provider_invalid("embedded result count " + std::to_string(replies.size()) +
                                        " does not match request count " + std::to_string(plan.requests.size())));
  }
  std::map<std::string_view, const EmbeddedFormatReply*> by_region;
  for (const EmbeddedFormatReply& reply : replies) {
    if (reply.plan_id != plan.id) return format_fail(provider_invalid("embedded result belongs to a different plan"));
    if (requests.count(reply.region_id) == 0) {
      return format_fail(provider_invalid("unknown embedded region ID " + quoted(reply.region_id)));
    }
    // With equal counts, known ids and no duplicates, the replies pair off one to one with the
    // requests.
    if (!by_region.emplace(reply.region_id, &reply).second) {
      return format_fail(provider_invalid("duplicate embedded result for " + quoted(reply.region_id)));
    }
  }
  EmbeddedFormatResult result;
  result.notices = plan.notices;
  std::set<std::string> providers;
  struct Replacement {
    uint32_t start, end;
    std::string text;
  };
  std::vector<Replacement> replacements;
  for (const EmbeddedFormatRequest& request : plan.requests) {
    auto found = by_region.find(request.region_id);
    if (found == by_region.end()) {
      return format_fail(provider_invalid("missing result for " + quoted(request.region_id)));
    }
    const EmbeddedFormatReply& reply = *found->second;
    std::string region = quoted(request.region_id);
    // No replacement is recorded, so the body stays exactly as it is in formatted_source. An
    // unavailable provider has the same effect on the text, but leaves a notice.
    if (reply.status == "unchanged") continue;
    if (reply.status == "unavailable") {
      result.notices.push_back(EmbeddedNotice{"yelmo.format.provider-unavailable", *reply.message, request.region_id,
                                              request.language});
      continue;
    }
    // One failed region fails the whole result; formatted bodies from other replies are not
    // returned.
    if (reply.status == "error") {
      return format_fail(provider_invalid("provider failed for " + region + ": " + *reply.message, request.range));
    }
    const std::string& t = *reply.text;
    std::string_view closing = request.context == "script-body" ? "</script" : "</style";
    // Such text would end the element early in HTML, even inside a string literal. The needle has
    // no ">", so any letter case and anything after the name is refused.
    if (contains_ignoring_ascii_case(t, closing)) {
      return format_fail(provider_invalid(
          "provider output for " + region + " contains forbidden delimiter " + quoted(closing), request.range));
    }
    // Once inserted, these bytes would be read as template syntax instead of script or style text.
    for (std::string_view delimiter : {"{{", "{#"}) {
      if (t.find(delimiter) != std::string::npos) {
        return format_fail(provider_invalid(
            "provider output for " + region + " contains forbidden Yelmo delimiter " + quoted(delimiter),
            request.range));
      }
    }
    bool is_css = request.language == "css";
    std::string reindented = embedded_reindent_body(t);
    // The same two tests as in prepare_embedded_plan, now on the provider's text: the padding
    // added below would otherwise end up inside a multiline token, or push a sentinel away from
    // the start.
    if (embedded_has_multiline_sensitive_token(t, is_css) || embedded_starts_with_sentinel(reindented, is_css)) {
      return format_fail(provider_invalid(
          "provider output for " + region + " contains language bytes that cannot be reframed safely", request.range));
    }
    // Reached only by formatted replies that passed the checks. The set removes repeats and gives
    // the sorted order.
    if (reply.provider) providers.insert(*reply.provider);
    std::string replacement;
    // With indent 4 and newline "\n", "a\nb" becomes "\n    a\n    b\n  ": each line gets the pad,
    // and the last break puts the end tag two columns back, level with its start tag. Empty output
    // leaves the replacement empty, so the tags meet.
    if (!reindented.empty()) {
      std::string pad(request.indent, ' ');
      replacement = request.newline + pad;
      for (char c : reindented) {
        if (c == '\n') {
          replacement += request.newline + pad;
        } else {
          replacement.push_back(c);
        }
      }
      // The guard keeps the unsigned subtraction from wrapping when a plan holds an indent below
      // 2.
      replacement += request.newline + std::string(request.indent >= 2 ? request.indent - 2 : 0, ' ');
    }
    replacements.push_back(Replacement{request.range.first, request.range.second, std::move(replacement)});
  }
  std::stable_sort(replacements.begin(), replacements.end(),
                   [](const Replacement& a, const Replacement& b) { return a.start < b.start; });
  // After sorting by start, comparing neighbours is enough to find an overlap. Ranges that merely
  // touch are allowed.
  for (size_t i = 1; i < replacements.size(); ++i) {
    if (replacements[i].start < replacements[i - 1].end) {
      return format_fail(provider_invalid("embedded replacement ranges overlap"));
    }
  }
  std::string composed = plan.formatted_source;
  // Working from the last range to the first keeps the remaining offsets valid: replacing [10, 14)
  // with 9 bytes moves everything after it by 5, but nothing before it.
  for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
    composed.replace(it->start, it->end - it->start, it->text);
  }
  auto verified = formatter_format_and_verify(composed, tp::ParseOptions{});
  if (!verified.ok()) {
    return format_fail(provider_invalid(
        "composed embedded output failed Yelmo validation: " + verified.error().message, verified.error().range));
  }
  // The composed text must be a fixed point of the formatter. A difference means the new bodies
  // made it lay out something anew, so the result is refused rather than returned in the changed
  // form.
  if (verified.value() != composed) {
    return format_fail(provider_invalid("composed embedded output changed the stable outer Yelmo layout"));
  }
  result.text = std::move(composed);
  result.providers.assign(providers.begin(), providers.end());
  return result;
}

}  // namespace yelmo::template_formatter
