// Free identifiers of an Alpine.js expression or statement (see browser_expression.h).
#include "template_parser/browser/browser_expression.h"

#include <algorithm>

#include "javascript/analysis.h"

namespace yelmo::template_parser {
namespace {

// The line feeds keep a trailing line comment from swallowing the closing text.
constexpr std::string_view kExpressionPrefix = "async function __yelmo_browser_expression__() { return (\n";
constexpr std::string_view kExpressionSuffix = "\n); }";
constexpr std::string_view kStatementPrefix = "async function __yelmo_browser_expression__() {\n";
constexpr std::string_view kStatementSuffix = "\n}";

// Whether the parsed program is still the wrapper around one expression or statement list: a text
// that closes the wrapper early ('a) + (b', 'x } function g() {') parses, but is neither.
bool wrapper_intact(const javascript::Node* program, BrowserMode mode, size_t input_size) {
  using javascript::NodeKind;
  const size_t total = (mode == BrowserMode::Expression ? kExpressionPrefix.size() + kExpressionSuffix.size()
                                                        : kStatementPrefix.size() + kStatementSuffix.size()) +
                       input_size;
  if (program->list.size() != 1) return false;
  const javascript::Node* fn = program->list[0];
  if (fn->kind != NodeKind::FunctionDeclaration || fn->start != 0 || fn->end != total) return false;
  if (mode == BrowserMode::Statement) return true;
  const javascript::Node* body = fn->b;
  if (body->list.size() != 1 || body->list[0]->kind != NodeKind::ReturnStatement) return false;
  const javascript::Node* value = body->list[0]->a;
  // "(" closes the prefix and ")" follows the suffix's line feed.
  return value && value->kind == NodeKind::ParenthesizedExpression && value->start == kExpressionPrefix.size() - 2 &&
         value->end == kExpressionPrefix.size() + input_size + 2;
}

}  // namespace

BrowserAnalysis analyze_browser_source(std::string_view input, BrowserMode mode) {
  const std::string_view prefix = mode == BrowserMode::Expression ? kExpressionPrefix : kStatementPrefix;
  const std::string_view suffix = mode == BrowserMode::Expression ? kExpressionSuffix : kStatementSuffix;
  std::string source;
  source.reserve(prefix.size() + input.size() + suffix.size());
  source.append(prefix).append(input).append(suffix);

  javascript::AnalyzedProgram analyzed;
  javascript::analyze_module(source, analyzed);
  BrowserAnalysis result;
  if (!analyzed.ok || !wrapper_intact(analyzed.program, mode, input.size())) return result;
  const uint64_t low = prefix.size();
  const uint64_t high = prefix.size() + input.size();
  // Sorted as small records, the names copied once in the final order.
  struct Found {
    uint32_t start;
    uint32_t end;
    std::string_view name;
  };
  std::vector<Found> found;
  analyzed.for_each_unresolved([&](std::string_view name, const javascript::Reference& ref) {
    if (ref.start >= low && ref.end <= high && ref.start < ref.end) {
      found.push_back({static_cast<uint32_t>(ref.start - low), static_cast<uint32_t>(ref.end - low), name});
    }
  });
  std::stable_sort(found.begin(), found.end(), [](const Found& x, const Found& y) {
    if (x.start != y.start) return x.start < y.start;
    if (x.end != y.end) return x.end < y.end;
    return x.name < y.name;
  });
  result.refs.reserve(found.size());
  for (const Found& item : found) result.refs.push_back({std::string(item.name), item.start, item.end});
  result.ok = true;
  return result;
}

}  // namespace yelmo::template_parser
