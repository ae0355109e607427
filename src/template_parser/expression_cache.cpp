// ExpressionCache (see expression_cache.h).
#include "template_parser/expression_cache.h"

#include "support/stack_bounds.h"
#include "template_parser/parser_context.h"

namespace yelmo::template_parser {
namespace {

size_t footprint(const std::vector<Token>& tokens) {
  size_t bytes = tokens.capacity() * sizeof(Token);
  for (const Token& token : tokens) bytes += token.content.capacity();
  return bytes;
}

size_t footprint(const ParsedHostExpression& parsed) {
  size_t bytes = footprint(parsed.used_variables) + footprint(parsed.assigned_names) +
                 parsed.comments.capacity() * sizeof(Comment);
  for (const Comment& comment : parsed.comments) {
    bytes += comment.token.content.capacity() + comment.value.content.capacity();
  }
  return bytes;
}

size_t footprint(const LoopSpecification& spec) {
  return footprint(spec.loop_variables) + footprint(spec.used_variables);
}

}  // namespace

template <typename T, typename Analyse>
support::Result<const T*, std::string> ExpressionCache::find_or_analyse(Table<T>& table, std::string_view text,
                                                                         Analyse&& analyse) {
  const bool keepable = text.size() <= kMaxTextBytes;
  // Read here, in the frame every analysis of this table starts from, so that equal figures mean
  // equal stack below the analysis.
  const size_t stack = support::stack_remaining();
  auto found = keepable ? table.entries.find(text) : table.entries.end();
  if (found != table.entries.end() && found->second.stack <= stack) return &found->second.result;
  auto analysed = analyse(text);
  if (!analysed.ok()) return support::unexpected(std::move(analysed).error());
  if (found != table.entries.end()) {
    // The same success on less stack: the kept result stands, and now serves from here on down.
    found->second.stack = stack;
    return &found->second.result;
  }
  if (keepable) {
    // The text twice (key and node), the entry and the table's share of buckets besides the result.
    const size_t bytes = 2 * text.size() + sizeof(Entry<T>) + 64 + footprint(analysed.value());
    if (bytes_ + bytes <= kMaxBytes) {
      bytes_ += bytes;
      auto placed = table.entries.emplace(std::string(text), Entry<T>{std::move(analysed).value(), stack});
      return &placed.first->second.result;
    }
  }
  table.fresh = std::move(analysed).value();
  return &table.fresh;
}

support::Result<const ParsedHostExpression*, std::string> ExpressionCache::expression(const TemplateLanguage& language,
                                                                                      std::string_view text) {
  return find_or_analyse(expressions_, text, [&](std::string_view t) { return language.parse_expression(t); });
}

support::Result<const LoopSpecification*, std::string> ExpressionCache::loop(const TemplateLanguage& language,
                                                                             std::string_view text) {
  return find_or_analyse(loops_, text, [&](std::string_view t) { return language.extract_loop_variables(t); });
}

support::Result<const ParsedHostExpression*, std::string> analyse_host_expression(const ParserContext& context,
                                                                                  std::string_view text) {
  return context.expression_cache->expression(*context.backend, text);
}

support::Result<LoopSpecification, std::string> analyse_loop_clause(const ParserContext& context,
                                                                    std::string_view each) {
  auto spec = context.expression_cache->loop(*context.backend, each);
  if (!spec.ok()) return support::unexpected(std::move(spec).error());
  return *spec.value();
}

}  // namespace yelmo::template_parser
