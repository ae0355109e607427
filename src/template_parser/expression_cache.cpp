// ExpressionCache (see expression_cache.h).
#include "template_parser/expression_cache.h"

#include "template_parser/parser_context.h"

namespace yelmo::template_parser {
namespace {

// Counts heap bytes only: the objects themselves are covered by sizeof(Entry<T>) where an entry's
// cost is summed. Capacity is used because the vector holds its spare slots too.
size_t footprint(const std::vector<Token>& tokens) {
  size_t bytes = tokens.capacity() * sizeof(Token);
  for (const Token& token : tokens) bytes += token.content.size();
  return bytes;
}

size_t footprint(const ParsedHostExpression& parsed) {
  size_t bytes = footprint(parsed.used_variables) + footprint(parsed.assigned_names) +
                 parsed.comments.capacity() * sizeof(Comment);
  // The comment objects were counted above by capacity; this adds the two texts each one carries.
  for (const Comment& comment : parsed.comments) {
    bytes += comment.token.content.size() + comment.value.content.size();
  }
  return bytes;
}

size_t footprint(const LoopSpecification& loop) {
  return footprint(loop.loop_variables) + footprint(loop.used_variables);
}

}  // namespace

size_t ExpressionCache::TextHash::operator()(std::string_view text) const noexcept {
  return support::keyed_text_hash(text, key);
}

// Addresses are compared as integers because ordering pointers into different objects is
// unspecified. The length is checked by subtraction, so it cannot wrap: with 100 stable bytes at
// 1000, a text at 1090 is viewed in place at 10 bytes but copied at 11. A deque never moves its
// strings when it grows at the end, so earlier keys stay valid.
std::string_view ExpressionCache::stable_key(std::string_view text) {
  const auto begin = reinterpret_cast<uintptr_t>(stable_.data());
  const auto at = reinterpret_cast<uintptr_t>(text.data());
  if (at >= begin && at <= begin + stable_.size() && text.size() <= begin + stable_.size() - at) return text;
  return copies_.emplace_back(text);
}

template <typename T, typename Analyse>
support::Result<const T*, std::string> ExpressionCache::find_or_analyse(Table<T>& table, std::string_view text,
                                                                         Analyse&& analyse) {
  const bool keepable = text.size() <= kMaxTextBytes;
  // Read here, in the frame every analysis of this table starts from, so that equal addresses mean
  // equal stack below the analysis (the stack grows down).
  const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  auto found = keepable ? table.entries.find(text) : table.entries.end();
  // With an entry made at frame 0x7000, a call at 0x8000 reuses it, while one at 0x6000 has less
  // stack and analyses again.
  if (found != table.entries.end() && found->second.frame <= frame) return &found->second.result;
  auto analysed = analyse(text);
  // A failure leaves an existing entry and its frame alone, so shallower calls can still use it.
  if (!analysed.ok()) return support::unexpected(std::move(analysed).error());
  // `found` is held across the analysis, which must therefore not insert into this table: a rehash
  // would invalidate it.
  if (found != table.entries.end()) {
    // The same success on less stack: the kept result stands, and now serves from here on down.
    found->second.frame = frame;
    return &found->second.result;
  }
  if (keepable) {
    // The text twice (key and node), the entry and the table's share of buckets besides the result.
    const size_t bytes = 2 * text.size() + sizeof(Entry<T>) + 64 + footprint(analysed.value());
    // Nothing is evicted. The key is copied only after this check, so a refused text costs no
    // memory.
    if (bytes_ + bytes <= kMaxBytes) {
      bytes_ += bytes;
      auto placed = table.entries.emplace(stable_key(text), Entry<T>{std::move(analysed).value(), frame});
      return &placed.first->second.result;
    }
  }
  // Overwrites the previous unkept result, which is why callers may not hold the pointer across
  // calls.
  table.fresh = std::move(analysed).value();
  return &table.fresh;
}

support::Result<const ParsedHostExpression*, std::string> ExpressionCache::expression(const TemplateLanguage& language,
                                                                                      std::string_view text) {
  // The key is the text alone, so one cache must serve a single language.
  return find_or_analyse(expressions_, text, [&](std::string_view t) { return language.parse_expression(t); });
}

support::Result<const LoopSpecification*, std::string> ExpressionCache::loop(const TemplateLanguage& language,
                                                                             std::string_view text) {
  // A separate table, since the same text can also be analysed as an expression.
  return find_or_analyse(loops_, text, [&](std::string_view t) { return language.extract_loop_variables(t); });
}

support::Result<const ParsedHostExpression*, std::string> analyse_host_expression(const ParserContext& context,
                                                                                  std::string_view text) {
  // Both context pointers are dereferenced unchecked and must be set.
  return context.expression_cache->expression(*context.backend, text);
}

support::Result<const LoopSpecification*, std::string> analyse_loop_clause(const ParserContext& context,
                                                                           std::string_view each) {
  return context.expression_cache->loop(*context.backend, each);
}

}  // namespace yelmo::template_parser
