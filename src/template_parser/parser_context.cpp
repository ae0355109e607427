// The parse context, the token rule and the small token operations.
#include "template_parser/parser_context.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "support/internal_fault.h"
#include "support/utf8.h"

namespace yelmo::template_parser {

LineIndex::LineIndex(std::string_view text) : text_(text) {
  starts_.push_back(0);
  for (const char* p = text.data(), *end = text.data() + text.size(); p < end;) {
    const auto* hit = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (hit == nullptr) break;
    // A line starts just after its line feed, so "a\n" yields the starts 0 and 2, and offset 2
    // belongs to an empty second line.
    starts_.push_back(static_cast<uint32_t>(hit - text.data() + 1));
    p = hit + 1;
  }
  ascii_ = support::is_ascii(text);
  if (ascii_) return;
  block_chars_.reserve(text.size() / kBlockBytes + 1);
  uint32_t chars = 0;
  for (size_t i = 0; i < text.size(); i += kBlockBytes) {
    block_chars_.push_back(chars);
    chars += static_cast<uint32_t>(support::count_chars(text, i, i + kBlockBytes));
  }
  // The closing total gives the end of the text a block to read: with 128 bytes the loop fills
  // entries 0 and 1, and chars_before(128) looks up entry 2.
  block_chars_.push_back(chars);
}

uint32_t LineIndex::chars_before(uint32_t offset) const {
  const uint32_t block = offset / kBlockBytes;
  return block_chars_[block] + static_cast<uint32_t>(support::count_chars(text_, block * kBlockBytes, offset));
}

size_t LineIndex::line_of(uint32_t offset) const {
  size_t line = last_line_;
  const size_t count = starts_.size();
  // line_of relies on starts_[0] being 0: some start is then at or before any offset, and neither
  // subtraction of 1 below can go under zero.
  if (starts_[line] <= offset) {
    // Forward: this line or one of the next few, else a search among the lines after it.
    for (size_t step = 0; step < 4; ++step, ++line) {
      if (line + 1 == count || offset < starts_[line + 1]) return last_line_ = line;
    }
    line = static_cast<size_t>(std::upper_bound(starts_.begin() + static_cast<std::ptrdiff_t>(line), starts_.end(), offset) -
                               starts_.begin()) - 1;
  } else {
    line = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(line), offset) -
                               starts_.begin()) - 1;
  }
  return last_line_ = line;
}

std::pair<uint32_t, uint32_t> LineIndex::line_col_searched(uint32_t offset) const {
  if (offset > text_.size()) offset = static_cast<uint32_t>(text_.size());
  const auto line = static_cast<uint32_t>(line_of(offset) + 1);
  // Between the carriage return and the line feed of a pair the break has happened.
  if (offset > 0 && offset < text_.size() && text_[offset] == '\n' && text_[offset - 1] == '\r') return {line + 1, 1};
  const uint32_t line_start = starts_[line - 1];
  if (ascii_) return {line, 1 + offset - line_start};
  // Columns count characters, not bytes: after a two-byte letter and "=", offset 3 on the first
  // line has two characters before it and gets column 3.
  return {line, 1 + chars_before(offset) - chars_before(line_start)};
}

ParserContext ParserContext::create(std::string_view source, std::shared_ptr<const TemplateLanguage> backend,
                                    std::shared_ptr<const UserRuleMap> user_rules) {
  ParserContext context;
  // A null rule map becomes an empty one, so code that reads the context can dereference
  // user_rules without a test.
  context.user_rules = user_rules ? std::move(user_rules) : std::make_shared<const UserRuleMap>();
  context.backend = std::move(backend);
  context.root = TokenText::shared_copy(source);  // the line index views its bytes
  context.lines = std::make_shared<const LineIndex>(context.root.view());
  context.variable_cache = std::make_shared<VariableCache>();
  context.foreign_spans = std::make_shared<const std::vector<ForeignSpan>>();
  context.claimed = std::make_shared<ClaimSet>();
  context.tag_opens = std::make_shared<TagOpenIndex>();
  context.expression_cache = std::make_shared<ExpressionCache>(context.root.view());  // the root outlives it
  return context;
}

// Copying the context copies its shared pointers, so claims and cached variables recorded in a
// nested template are seen by the outer parse too. The token's start is already a root position,
// so it replaces base_offset and is not added to it.
ParserContext ParserContext::child(const Token& value) const {
  ParserContext context = *this;
  context.base_offset = value.start_index;
  context.base_line_delta = value.line_col.first - 1;
  context.base_column_delta = value.line_col.second - 1;
  context.nested_depth = nested_depth + 1;
  return context;
}

ParseResult<Token> ParserContext::token_from_range(uint32_t start, uint32_t end) const {
  if (!is_token_range(start, end)) {
    return parse_fail(TemplateParseError::value("Invalid UTF-8 token range in root template: " +
                                                std::to_string(start) + ".." + std::to_string(end)));
  }
  return make_token(start, end);
}

namespace {
uint32_t saturating_add(uint32_t a, uint32_t b) {
  // The comparison is made before adding, so a sum past 32 bits becomes the maximum instead of
  // wrapping to a small offset that could pass for a valid range.
  return b > std::numeric_limits<uint32_t>::max() - a ? std::numeric_limits<uint32_t>::max() : a + b;
}
}  // namespace

// Called only once token_from_pair has rejected the range; token_from_range repeats the check, and
// its error supplies the text of the fault.
void ParserContext::bad_pair_range(const peg::Pair& pair) const {
  const uint32_t start = saturating_add(base_offset, pair.start());
  const uint32_t end = saturating_add(base_offset, pair.end());
  throw support::InternalFault("grammar pair ranges must remain valid in the root source: " +
                               token_from_range(start, end).error().debug());
}

TemplateParseError ParserContext::pair_error(const peg::Pair& pair, std::string message) const {
  return span_error_at_offset(root_text(), base_offset, pair.start(), pair.end(), std::move(message));
}

Token sub_token(const Token& token, int64_t start, int64_t end) {
  const auto length = static_cast<int64_t>(token.content.size());
  // A negative end counts from the back: with 10 bytes, -2 gives 8. Zero is a plain offset, so it
  // can't stand for the end of the token.
  const int64_t piece_end = end < 0 ? length + end : end;
  if (start < 0 || piece_end < start || piece_end > length ||
      !support::is_char_boundary(token.content, static_cast<size_t>(start)) ||
      !support::is_char_boundary(token.content, static_cast<size_t>(piece_end))) {
    // The failure is silent: a caller gets the whole token back and must check its range first if
    // it needs to tell the two apart.
    return token;
  }
  if (static_cast<uint64_t>(token.start_index) + static_cast<uint64_t>(piece_end) >
      std::numeric_limits<uint32_t>::max()) {
    return token;
  }
  Token piece;
  piece.content = token.content.slice(static_cast<size_t>(start), static_cast<size_t>(piece_end - start));
  piece.start_index = token.start_index + static_cast<uint32_t>(start);
  piece.end_index = token.start_index + static_cast<uint32_t>(piece_end);
  auto [line, column] = token.line_col;
  for (size_t i = 0; i < static_cast<size_t>(start);) {
    const unsigned char c = static_cast<unsigned char>(token.content[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
    i += support::utf8_sequence_length(c);
  }
  piece.line_col = {line, column};
  return piece;
}

ParseResult<std::pair<Token, Token>> comment_token_parts(const peg::Pair& pair, const ParserContext& context) {
  Token outer = context.token_from_pair(pair);
  // Four bytes are two delimiters around nothing and give an empty inner token. With three,
  // sub_token would see an end of 1 before its start of 2 and return the whole token as the inner
  // one.
  if (outer.content.size() < 4) {
    return parse_fail(context.token_error(outer, "Invalid comment: too short (" + outer.content + ")"));
  }
  Token inner = sub_token(outer, 2, -2);
  return std::pair<Token, Token>{std::move(outer), std::move(inner)};
}

std::optional<peg::Pair> next_inner_pair_with_rule(peg::Pairs::Iterator& it, peg::Pairs::Iterator end,
                                                   TemplateRule rule) {
  while (it != end) {
    peg::Pair pair = *it;
    // The iterator moves on before the test, so after a match it stands past the returned pair and
    // a repeated call finds the next one. Pairs of other rules are skipped for good.
    ++it;
    if (rule_of(pair) == rule) return pair;
  }
  return std::nullopt;
}

namespace {
// White_Space of the character that starts at `at`; ASCII bytes are answered without ICU (their
// White_Space members are tab to carriage return and the space).
bool white_space_at(std::string_view text, size_t at, size_t& length) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) {
    length = 1;
    return (byte >= 0x09 && byte <= 0x0D) || byte == 0x20;
  }
  const support::DecodedChar c = support::decode_utf8(text, at);
  length = c.length;
  return u_hasBinaryProperty(static_cast<UChar32>(c.code_point), UCHAR_WHITE_SPACE) != 0;
}
}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text, size_t* leading) {
  size_t begin = 0;
  size_t length = 0;
  while (begin < text.size() && white_space_at(text, begin, length)) begin += length;
  size_t end = text.size();
  while (end > begin) {
    // Backwards, the last byte may be the tail of a longer character, so lead steps over
    // continuation bytes to its first byte. A no-break space, C2 A0, is thus tested and cut as
    // one. For all-blank text begin has already reached the end, and this loop doesn't run.
    size_t lead = end - 1;
    while (lead > begin && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    if (!white_space_at(text, lead, length)) break;
    end = lead;
  }
  if (leading != nullptr) *leading = begin;
  return text.substr(begin, end - begin);
}

std::optional<std::pair<size_t, size_t>> detect_fragment_delimiters(std::string_view text) {
  size_t leading = 0;
  const std::string_view trimmed = trim_unicode_whitespace(text, &leading);
  // The size test comes first because on shorter text size() - 3 could wrap round and make substr
  // throw.
  if (trimmed.size() >= 5 && trimmed.substr(0, 2) == "<>" && trimmed.substr(trimmed.size() - 3) == "</>") {
    // Adding leading turns offsets in the trimmed text into offsets in the original. Two spaces
    // and "<>ab</>" give 4 and 6; a bare "<></>" gives 2 and 2, an empty fragment rather than
    // none.
    return std::pair<size_t, size_t>{leading + 2, leading + trimmed.size() - 3};
  }
  return std::nullopt;
}

}  // namespace yelmo::template_parser
