// ParserContext: the state of one parse that every step shares: the root text all positions refer
// to, the place of the parsed text inside it, the host-language back-end, the caller's tag rules,
// the foreign spans and the bookkeeping filled during the walk (variables of template-valued
// attributes, claimed spans). Also the one way grammar output becomes Tokens (root positions), the
// foreign-span operations, and the introduced-variable scoping check.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "peg/pairs.h"
#include "support/utf8.h"
#include "template_parser/ast/parse_options.h"
#include "template_parser/ast/tag_rules.h"
#include "template_parser/ast/template.h"
#include "template_parser/expression_cache.h"
#include "template_parser/lang/template_language.h"
#include "template_parser/nfkc.h"
#include "template_parser/parse_error.h"

namespace yelmo::template_parser {

using UserRuleMap = std::map<std::string, TagRules>;
// Attribute token range -> the variables its nested template introduces.
using VariableCache = std::map<std::pair<uint32_t, uint32_t>, std::vector<Token>>;
// Which spans some element has taken as its own, by their index in the sorted span list (a claim
// identifier (provider, ordinal) names exactly one span, so the index stands for it).
using ClaimSet = std::vector<bool>;

// Line starts of the root text, for line and column of any offset, in any order of queries.
// Besides the line starts it keeps the number of characters before every block of kBlockBytes
// bytes (not needed for an ASCII text, whose columns are byte distances), so a column costs a
// line lookup and a count over less than two blocks, however long the line. The lookup starts
// from the line of the previous query, since the parser's queries mostly rise through the text:
// the same or a next line costs a comparison or two, any other a binary search. The text and
// line starts are fixed at construction; the remembered line is the only state that changes,
// so one index serves one parse on one thread (as the rest of a parse's bookkeeping does).
class LineIndex {
 public:
  explicit LineIndex(std::string_view text);
  std::pair<uint32_t, uint32_t> line_col(uint32_t offset) const {
    // Inline, the common query: an ASCII text and an offset on the line of the previous query,
    // before its line feed (the one byte where a carriage return before it would move the answer).
    const size_t line = last_line_;
    if (ascii_ && starts_[line] <= offset &&
        (line + 1 == starts_.size() ? offset < text_.size() : offset + 1 < starts_[line + 1])) {
      return {static_cast<uint32_t>(line + 1), 1 + offset - starts_[line]};
    }
    return line_col_searched(offset);
  }

 private:
  std::pair<uint32_t, uint32_t> line_col_searched(uint32_t offset) const;
  static constexpr uint32_t kBlockBytes = 64;
  // Characters in text_[0, offset).
  uint32_t chars_before(uint32_t offset) const;
  // The 0-based index of the line holding `offset` (the last start at or before it).
  size_t line_of(uint32_t offset) const;

  std::string_view text_;
  std::vector<uint32_t> starts_;
  bool ascii_ = true;
  std::vector<uint32_t> block_chars_;  // characters before byte i * kBlockBytes (non-ASCII text)
  mutable size_t last_line_ = 0;       // the line of the previous query
};

// Where text that holds foreign spans opens tags: the offsets of every "<" and ">" of the root
// (found on first use) and the last tag-name end found, so the tag-name test of each span is a
// binary search instead of a scan back to the start of the root.
struct TagOpenIndex {
  bool built = false;
  std::vector<uint32_t> angles;
  size_t name_start = SIZE_MAX;  // the last name start looked up, and where that name ends
  size_t name_end = 0;
};

// How deeply template-valued attributes may nest templates inside templates.
inline constexpr uint32_t kMaxNestedTemplateDepth = 64;

struct ParserContext {
  std::shared_ptr<const UserRuleMap> user_rules;
  std::shared_ptr<const TemplateLanguage> backend;
  // The parse's one copy of the root source (in a buffer, never inline: views of root_text() are
  // kept apart from the context); every token of the parse views it or copies a short piece.
  TokenText root;
  std::shared_ptr<const LineIndex> lines;
  std::shared_ptr<VariableCache> variable_cache;
  std::shared_ptr<const std::vector<ForeignSpan>> foreign_spans;
  std::shared_ptr<ClaimSet> claimed;
  std::shared_ptr<TagOpenIndex> tag_opens;
  std::shared_ptr<ExpressionCache> expression_cache;
  uint32_t base_line_delta = 0;
  uint32_t base_column_delta = 0;
  uint32_t base_offset = 0;
  uint32_t nested_depth = 0;
  // The text the grammar ran on for the current element loop (masked); its own-shape errors
  // are located in it.
  std::string_view grammar_text;

  // A context whose root is a private copy of `source` at base offset 0, with no spans.
  static ParserContext create(std::string_view source, std::shared_ptr<const TemplateLanguage> backend,
                              std::shared_ptr<const UserRuleMap> user_rules);
  // The context of a nested template whose text starts at `value` (same root, shared caches).
  ParserContext child(const Token& value) const;

  [[gnu::always_inline]] std::string_view root_text() const { return root.view(); }
  std::pair<uint32_t, uint32_t> line_col(uint32_t offset) const { return lines->line_col(offset); }
  // Value error "Invalid UTF-8 token range in root template: {}..{}" for a bad range.
  ParseResult<Token> token_from_range(uint32_t start, uint32_t end) const;
  // The token of a grammar pair of the text at the base offset; an InternalFault when the range
  // does not fit the root (masking keeps offsets, so that is a broken invariant).
  Token token_from_pair(const peg::Pair& pair) const {
    const std::string_view text = root.view();
    const uint64_t start = uint64_t{base_offset} + pair.start();
    const uint64_t end = uint64_t{base_offset} + pair.end();
    if (start > end || end > text.size() || !support::is_char_boundary(text, static_cast<size_t>(start)) ||
        !support::is_char_boundary(text, static_cast<size_t>(end))) {
      bad_pair_range(pair);
    }
    return make_token(static_cast<uint32_t>(start), static_cast<uint32_t>(end));
  }
  // Whether root[start, end) is a range on character boundaries, and its token when it is.
  bool is_token_range(uint32_t start, uint32_t end) const {
    const std::string_view text = root_text();
    return start <= end && end <= text.size() && support::is_char_boundary(text, start) &&
           support::is_char_boundary(text, end);
  }
  Token make_token(uint32_t start, uint32_t end) const {
    return Token{root.slice(start, end - start), start, end, line_col(start)};
  }
  // A located error over the pair's range, moved into root coordinates.
  TemplateParseError pair_error(const peg::Pair& pair, std::string message) const;
  TemplateParseError root_error(uint32_t start, uint32_t end, std::string message) const {
    return span_error(root_text(), start, end, std::move(message));
  }
  TemplateParseError token_error(const Token& token, std::string message) const {
    return root_error(token.start_index, token.end_index, std::move(message));
  }

 private:
  // The InternalFault of a pair whose range does not fit the root.
  [[noreturn, gnu::noinline]] void bad_pair_range(const peg::Pair& pair) const;
};

// A piece of `token`: from `start` bytes in to `end` (negative: counted back from the end). The
// token unchanged when the piece is no valid range on character boundaries.
Token sub_token(const Token& token, int64_t start, int64_t end);
// The whole token of a delimited element and the token inside its two-byte delimiters.
ParseResult<std::pair<Token, Token>> comment_token_parts(const peg::Pair& pair, const ParserContext& context);
// The next pair of `rule` among the siblings from `it` (advancing it), or none.
std::optional<peg::Pair> next_inner_pair_with_rule(peg::Pairs::Iterator& it, peg::Pairs::Iterator end,
                                                   TemplateRule rule);

// `text` without leading and trailing Unicode White_Space; `leading` receives the bytes cut in front.
std::string_view trim_unicode_whitespace(std::string_view text, size_t* leading = nullptr);
inline bool is_blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }
// A fragment "<>...</>" (white space around it allowed): the (start, end) offsets of the markup
// between the delimiters, relative to `text`; none when `text` is no fragment. The parser and the
// compiler read template-valued attributes by this one rule.
std::optional<std::pair<size_t, size_t>> detect_fragment_delimiters(std::string_view text);

// --- Foreign spans -------------------------------------------------------------------------

struct ProjectedSource {
  std::string root;
  std::vector<ForeignSpan> spans;  // validated, sorted by position
};

// Validates options against the input: the root text and the sorted spans, or a Value error.
ParseResult<ProjectedSource> project_template_source(const ParseOptions& options, std::string_view input);
// A copy of `text` (whose first byte is root offset `window_start`) with every span blanked.
ParseResult<std::string> mask_foreign_spans(const std::vector<ForeignSpan>& spans, uint32_t window_start,
                                            std::string_view text);
// Appends the elements of one text token, split around the foreign spans inside it.
ParseResult<Unit> build_text_elements(std::vector<TemplateElement>& elements, Token text,
                                      const ParserContext& context);
bool expression_overlaps_foreign_span(const std::vector<ForeignSpan>& spans, uint32_t start, uint32_t end);
// The not yet claimed spans inside root[start, end), claimed now (unless `claim` is false, when
// every span inside is returned and nothing is claimed); a span crossing the range fails.
ParseResult<std::vector<ForeignSourcePart>> check_foreign_span_boundary(const ParserContext& context,
                                                                        uint32_t start, uint32_t end,
                                                                        bool claim = true);
// The foreign parts that a start tag owns between its attributes, after the position rules.
ParseResult<std::vector<ForeignSourcePart>> check_foreign_tag_positions(uint32_t tag_start, uint32_t tag_end,
                                                                        const Token& name,
                                                                        const std::vector<HtmlAttr>& attrs,
                                                                        bool is_self_closing,
                                                                        const ParserContext& context);

}  // namespace yelmo::template_parser
