// The element loop and its leaves: the grammar's flat sequence of template elements becomes the
// nested Template tree through a stack of open tags; text, comments, expressions, text containers
// and raw blocks are built here, nodes are assembled and validated as soon as they are complete,
// and the used variables of each node are filled as it completes; the scoping facts recorded at
// each start tag are checked once the tree is whole. Also the two entries.
#include "template_parser/parser.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>

#include "support/internal_fault.h"
#include "support/stack_bounds.h"
#include "support/utf8.h"
#include "template_parser/grammar/template_grammar.h"
#include "template_parser/parser_internal.h"
#include "template_parser/tag_tables.h"

namespace yelmo::template_parser {
namespace {

using R = TemplateRule;

std::string nesting_message() {
  return "node bodies nest more than " + std::to_string(kMaxNodeDepth) + " levels deep";
}

ParseResult<Comment> comment_from_pair(const peg::Pair& pair, const ParserContext& context) {
  auto parts = comment_token_parts(pair, context);
  if (!parts.ok()) return parse_fail(std::move(parts).error());
  return Comment{std::move(parts.value().first), std::move(parts.value().second)};
}

ParseResult<std::pair<Comment, Token>> build_html_comment(const peg::Pair& pair, const ParserContext& context) {
  Token token = context.token_from_pair(pair);
  peg::Pairs inner = pair.inner();
  if (inner.empty()) {
    return parse_fail(grammar_span_error(context.grammar_text, pair,
                                         "pair html_comment should contain a pair html_comment_content"));
  }
  peg::Pair content = *inner.begin();
  if (auto r = expect_rule(context.grammar_text, content, R::html_comment_content); !r.ok()) return parse_fail(std::move(r).error());
  Token value = context.token_from_pair(content);
  Token copy = token;
  return std::pair<Comment, Token>{Comment{std::move(token), std::move(value)}, std::move(copy)};
}

ParseResult<Comment> build_template_comment(const peg::Pair& pair, const ParserContext& context) {
  Token token = context.token_from_pair(pair);
  peg::Pairs inner = pair.inner();
  if (!inner.empty()) {
    peg::Pair content = *inner.begin();
    if (auto r = expect_rule(context.grammar_text, content, R::template_comment_content); !r.ok()) {
      return parse_fail(std::move(r).error());
    }
    Token value = context.token_from_pair(content);
    return Comment{std::move(token), std::move(value)};
  }
  Token value = sub_token(token, 2, -2);
  return Comment{std::move(token), std::move(value)};
}

// Appends an expression element (refusing one that a foreign span owns only in part).
ParseResult<Unit> append_expression(const peg::Pair& pair, Template& target, const ParserContext& context) {
  const uint32_t start = context.base_offset + pair.start();
  const uint32_t end = context.base_offset + pair.end();
  if (overlaps_foreign_span(context, start, end)) {
    return parse_fail(context.root_error(
        start, end, "FOREIGN_SPAN_UNSUPPORTED_POSITION: foreign source must own the complete template expression"));
  }
  // Built in its place in the list (a failure drops the whole tree). Used variables are gathered
  // when the enclosing node completes (fill_used_variables).
  reserve_first_elements(target.elements);
  Expr& expr = std::get<Expr>(target.elements.emplace_back(TemplateElement{Expr{}}).value);
  if (auto r = build_template_expression_into(pair, context, expr); !r.ok()) return r;
  target.comments.insert(target.comments.end(), expr.comments.begin(), expr.comments.end());
  return Unit{};
}

// The element (or comment) lists of bodies, gathered one body at a time per nesting depth. An
// open body collects its items in its depth's scratch list (grown geometrically and kept from one
// body to the next at that depth); when the body closes it receives them in a list of exactly
// their number, so a finished tree holds no spare capacity and each body list is one allocation.
template <typename T>
class ListScratch {
 public:
  // An empty list with the capacity the last body at `depth` left behind.
  std::vector<T> take(size_t depth) {
    if (depth >= lists_.size()) return {};
    return std::move(lists_[depth]);
  }
  // Moves the items of `items` (a list from take) into an exact-size list put in its place, and
  // keeps the emptied scratch list for the next body at `depth`. A list that is exact already
  // stays as it is, and so does a large one whose spare room is small beside it: copying it would
  // touch as much fresh memory again as it holds, to win back little.
  void settle(size_t depth, std::vector<T>& items) {
    constexpr size_t kLargeBytes = size_t{64} << 10;
    const size_t spare = items.capacity() - items.size();
    if (spare == 0 || (items.size() >= kLargeBytes / sizeof(T) && spare <= items.size() / 8)) return;
    std::vector<T> exact(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    items.clear();
    if (depth >= lists_.size()) lists_.resize(depth + 1);
    lists_[depth] = std::exchange(items, std::move(exact));
  }

 private:
  std::vector<std::vector<T>> lists_;
};
using ElementScratch = ListScratch<TemplateElement>;

struct ContainerRules {
  R kind, start, body, text, end;
};

// `scratch` and `depth` serve the container's body list (the body sits at `depth`).
ParseResult<std::pair<Node, std::vector<StaticNamedSlot>>> build_text_container(const peg::Pair& pair,
                                                                                const ParserContext& context,
                                                                                ElementScratch& scratch, size_t depth) {
  peg::Pairs inner = pair.inner();
  if (inner.empty()) return parse_fail(context.pair_error(pair, "html_text_container should contain one tag-specific rule"));
  peg::Pair kind = *inner.begin();
  static constexpr ContainerRules kKinds[] = {
      {R::html_script, R::html_script_start_tag, R::html_script_content, R::html_script_text, R::html_script_end_tag},
      {R::html_style, R::html_style_start_tag, R::html_style_content, R::html_style_text, R::html_style_end_tag},
      {R::html_textarea, R::html_textarea_start_tag, R::html_textarea_content, R::html_textarea_text,
       R::html_textarea_end_tag},
      {R::html_title, R::html_title_start_tag, R::html_title_content, R::html_title_text, R::html_title_end_tag},
  };
  const ContainerRules* rules = nullptr;
  for (const ContainerRules& candidate : kKinds) {
    if (candidate.kind == rule_of(kind)) rules = &candidate;
  }
  if (rules == nullptr) {
    return parse_fail(context.pair_error(kind, "Unexpected HTML text-container rule: " + std::string(kind.rule_name())));
  }
  std::vector<peg::Pair> parts = kind.inner().to_vector();
  if (parts.empty()) return parse_fail(context.pair_error(kind, "HTML text container should contain a start tag"));
  if (auto r = expect_rule(context.grammar_text, parts[0], rules->start); !r.ok()) return parse_fail(std::move(r).error());
  auto start = parse_html_start_tag(parts[0], context);
  if (!start.ok()) return parse_fail(std::move(start).error());
  if (parts.size() < 2) return parse_fail(context.pair_error(kind, "HTML text container should contain a body"));
  if (auto r = expect_rule(context.grammar_text, parts[1], rules->body); !r.ok()) return parse_fail(std::move(r).error());
  Template body;
  body.elements = scratch.take(depth);
  for (peg::Pair item : parts[1].inner()) {
    if (rule_of(item) == rules->text) {
      if (auto r = append_text_elements(body.elements, context.token_from_pair(item), context); !r.ok()) {
        return parse_fail(std::move(r).error());
      }
    } else if (rule_of(item) == R::template_expression) {
      if (auto r = append_expression(item, body, context); !r.ok()) return parse_fail(std::move(r).error());
    } else if (rule_of(item) == R::template_comment) {
      auto comment = build_template_comment(item, context);
      if (!comment.ok()) return parse_fail(std::move(comment).error());
      body.comments.push_back(std::move(comment).value());
    } else {
      return parse_fail(
          context.pair_error(item, "Unexpected HTML text-container body rule: " + std::string(item.rule_name())));
    }
  }
  if (parts.size() < 3) return parse_fail(context.pair_error(kind, "HTML text container should contain an end tag"));
  if (auto r = expect_rule(context.grammar_text, parts[2], rules->end); !r.ok()) return parse_fail(std::move(r).error());
  auto end = parse_html_end_tag(parts[2], context);
  if (!end.ok()) return parse_fail(std::move(end).error());
  scratch.settle(depth, body.elements);
  ParsedStartTag& parsed = start.value();
  Node node = build_node_with_body(std::move(parsed.start_tag), std::move(end).value(), std::move(body),
                                   std::move(parsed.introduced_variables));
  return std::pair<Node, std::vector<StaticNamedSlot>>{std::move(node), std::move(parsed.attribute_slots)};
}

ParseResult<Node> build_raw_block(const peg::Pair& pair, const ParserContext& context, ElementScratch& scratch,
                                  size_t depth) {
  std::vector<peg::Pair> parts = pair.inner().to_vector();
  if (parts.empty()) return parse_fail(context.pair_error(pair, "html_raw should contain html_raw_start_tag"));
  if (auto r = expect_rule(context.grammar_text, parts[0], R::html_raw_start_tag); !r.ok()) return parse_fail(std::move(r).error());
  auto start = parse_html_start_tag(parts[0], context);
  if (!start.ok()) return parse_fail(std::move(start).error());
  if (parts.size() < 2) return parse_fail(context.pair_error(pair, "html_raw should contain html_raw_content"));
  if (auto r = expect_rule(context.grammar_text, parts[1], R::html_raw_content); !r.ok()) return parse_fail(std::move(r).error());
  Template body;
  body.elements = scratch.take(depth);
  if (auto r = append_text_elements(body.elements, context.token_from_pair(parts[1]), context); !r.ok()) {
    return parse_fail(std::move(r).error());
  }
  scratch.settle(depth, body.elements);
  if (parts.size() < 3) return parse_fail(context.pair_error(pair, "html_raw should contain html_raw_end_tag"));
  if (auto r = expect_rule(context.grammar_text, parts[2], R::html_raw_end_tag); !r.ok()) return parse_fail(std::move(r).error());
  auto end = parse_html_end_tag(parts[2], context);
  if (!end.ok()) return parse_fail(std::move(end).error());
  Node node = build_node_with_body(std::move(start.value().start_tag), std::move(end).value(), std::move(body), {});
  const HtmlStartTag& tag = node.start_tag();
  if (auto r = check_client_props_directive(tag, context); !r.ok()) return parse_fail(std::move(r).error());
  if (auto r = check_tag_attributes_against_rules(tag, *context.user_rules, context); !r.ok()) {
    return parse_fail(std::move(r).error());
  }
  if (auto r = check_key_ignore_attributes(tag, context); !r.ok()) return parse_fail(std::move(r).error());
  return node;
}

bool is_directive_attribute_key(std::string_view key) { return is_control_flow_name(builtin_name(key)); }

// The NFKC names of a node's introduced variables. An ASCII name is its own NFKC form: a few ASCII
// names (a loop's one or two, mostly) are compared where they stand, without a copy; otherwise the
// names are normalised once, sorted and searched by halving.
class IntroducedNames {
 public:
  explicit IntroducedNames(const std::vector<Token>& introduced) : introduced_(introduced) {
    constexpr size_t kScanned = 4;
    in_place_ = introduced.size() <= kScanned && std::all_of(introduced.begin(), introduced.end(), [](const Token& t) {
                  return support::is_ascii(t.content);
                });
    if (in_place_) return;
    names_.reserve(introduced.size());
    for (const Token& t : introduced) names_.push_back(nfkc_name(t.content));
    std::sort(names_.begin(), names_.end());
  }
  bool contains(const Token& t) const {
    if (support::is_ascii(t.content)) return contains_name(t.content);
    return contains_name(nfkc_name(t.content));
  }

 private:
  bool contains_name(std::string_view name) const {
    if (!in_place_) return std::binary_search(names_.begin(), names_.end(), name);
    return std::any_of(introduced_.begin(), introduced_.end(),
                       [name](const Token& t) { return std::string_view(t.content) == name; });
  }

  const std::vector<Token>& introduced_;
  bool in_place_ = false;
  std::vector<std::string> names_;  // sorted, when not in place
};

// The used variables of one node: its body's (collected already), less the names the node
// introduces, followed by those of its attributes, filtered on a loop host. Counted first, so the
// list is allocated once at its exact size.
template <typename N>
std::vector<Token> node_used_variables(const N& node, const std::vector<Token>& body_used) {
  const std::vector<Token>& introduced = node.introduced_variables;
  const std::vector<HtmlAttr>& attrs = node.start_tag.attrs;
  std::optional<IntroducedNames> names;
  bool filtering = false;  // attributes other than the control-flow ones are filtered too
  if (!introduced.empty()) {
    names.emplace(introduced);
    const BuiltinName tag = builtin_name(node.start_tag.name.content);
    filtering = tag != BuiltinName::kFor && tag != BuiltinName::kFill &&
                std::any_of(attrs.begin(), attrs.end(),
                            [](const HtmlAttr& attr) { return builtin_name(attr.key.content) == BuiltinName::kFor; });
  }
  auto kept_from_body = [&names](const Token& t) { return !names || !names->contains(t); };
  auto filtered = [filtering](const HtmlAttr& attr) {
    return filtering && !is_directive_attribute_key(attr.key.content);
  };
  size_t count = names ? static_cast<size_t>(std::count_if(body_used.begin(), body_used.end(), kept_from_body))
                       : body_used.size();
  for (const HtmlAttr& attr : attrs) {
    count += filtered(attr) ? static_cast<size_t>(std::count_if(attr.used_variables.begin(), attr.used_variables.end(),
                                                                 kept_from_body))
                            : attr.used_variables.size();
  }
  std::vector<Token> used;
  used.reserve(count);
  if (names) {
    std::copy_if(body_used.begin(), body_used.end(), std::back_inserter(used), kept_from_body);
  } else {
    used.insert(used.end(), body_used.begin(), body_used.end());
  }
  for (const HtmlAttr& attr : attrs) {
    if (attr.used_variables.empty()) continue;
    if (filtered(attr)) {
      std::copy_if(attr.used_variables.begin(), attr.used_variables.end(), std::back_inserter(used), kept_from_body);
    } else {
      used.insert(used.end(), attr.used_variables.begin(), attr.used_variables.end());
    }
  }
  return used;
}

// The used variables of a template's elements in order: those of its expressions and of its
// nodes (whose lists are already filled).
const std::vector<Token>* element_used_variables(const TemplateElement& element) {
  if (const auto* expr = std::get_if<Expr>(&element.value)) return &expr->used_variables;
  if (const auto* node = std::get_if<Node>(&element.value)) {
    return std::visit([](const auto& n) { return &n.used_variables; }, *node->value);
  }
  return nullptr;
}

std::vector<Token> collect_used_variables(const Template& tmpl) {
  size_t total = 0;
  for (const TemplateElement& element : tmpl.elements) {
    if (const std::vector<Token>* list = element_used_variables(element)) total += list->size();
  }
  std::vector<Token> used;
  used.reserve(total);
  for (const TemplateElement& element : tmpl.elements) {
    if (const std::vector<Token>* list = element_used_variables(element)) used.insert(used.end(), list->begin(), list->end());
  }
  return used;
}

// Fills the used-variable lists of a node just completed and of its body. Nodes complete bottom
// up (a body's nodes before the node that holds it), so each list is built once from lists
// already filled, while the body is still fresh in memory: linear in the lists written, and no
// walk over the finished tree.
void fill_used_variables(Node& node) {
  std::visit(
      [](auto& n) {
        if constexpr (std::is_same_v<std::decay_t<decltype(n)>, Node::WithBody>) {
          n.body.used_variables = collect_used_variables(n.body);
          n.used_variables = node_used_variables(n, n.body.used_variables);
        } else {
          n.used_variables = node_used_variables(n, std::vector<Token>{});
        }
      },
      *node.value);
}

}  // namespace

// One ASCII byte before the pair on the outer token's line is one column.
Token token_within(const Token& outer, const peg::Pair& pair, const ParserContext& context) {
  constexpr uint64_t kMaxLead = 16;
  const std::string_view root = context.root_text();
  const uint64_t start = static_cast<uint64_t>(context.base_offset) + pair.start();
  const uint64_t end = static_cast<uint64_t>(context.base_offset) + pair.end();
  if (start < outer.start_index || start - outer.start_index > kMaxLead || end < start || end > outer.end_index ||
      !support::is_char_boundary(root, static_cast<size_t>(end))) {
    return context.token_from_pair(pair);
  }
  for (uint64_t i = outer.start_index; i < start; ++i) {
    const auto c = static_cast<unsigned char>(root[i]);
    if (c == '\n' || c >= 0x80) return context.token_from_pair(pair);
  }
  const auto lead = static_cast<uint32_t>(start - outer.start_index);
  return Token{context.root.slice(start, end - start), static_cast<uint32_t>(start), static_cast<uint32_t>(end),
               {outer.line_col.first, outer.line_col.second + lead}};
}

ParseResult<Unit> append_split_comments(const peg::Pair& pair, const ParserContext& context,
                                        std::vector<Comment>& comments) {
  auto append = [&](const peg::Pair& comment_pair) -> ParseResult<Unit> {
    auto comment = comment_from_pair(comment_pair, context);
    if (!comment.ok()) return parse_fail(std::move(comment).error());
    comments.push_back(std::move(comment).value());
    return Unit{};
  };
  if (rule_of(pair) == R::template_comment) return append(pair);
  // Spacing holds its comments side by side. Spacing inside spacing, which nests only a few
  // levels, is walked with a work list of the sibling ranges left to finish (allocated only then).
  std::vector<std::pair<peg::Pairs::Iterator, peg::Pairs::Iterator>> unfinished;
  const peg::Pairs inner = pair.inner();
  peg::Pairs::Iterator it = inner.begin();
  peg::Pairs::Iterator end = inner.end();
  for (;;) {
    if (it == end) {
      if (unfinished.empty()) return Unit{};
      std::tie(it, end) = unfinished.back();
      unfinished.pop_back();
      continue;
    }
    const peg::Pair current = *it++;
    const R rule = rule_of(current);
    if (rule == R::template_comment) {
      if (auto r = append(current); !r.ok()) return r;
    } else if (rule == R::spacing || rule == R::spacing_with_whitespace) {
      unfinished.emplace_back(it, end);
      const peg::Pairs nested = current.inner();
      it = nested.begin();
      end = nested.end();
    }
  }
}

ParseResult<Unit> parse_embedded_expression_into(const Token& value, std::optional<std::pair<uint32_t, uint32_t>> range,
                                                 const ParserContext& context, std::vector<Token>& used,
                                                 std::vector<Comment>& comments) {
  auto parsed = analyse_host_expression(context, value.content);
  if (!parsed.ok()) {
    std::string message = "Failed to parse expression: " + parsed.error();
    if (range) {
      return parse_fail(span_error_at_offset(context.root_text(), context.base_offset, range->first, range->second,
                                             std::move(message)));
    }
    return parse_fail(context.token_error(value, std::move(message)));
  }
  // The analysis may be shared with other occurrences of the same text: copied, then rebased.
  auto rebase = [&](const Token& relative) {
    Token token = relative;
    token.content = value.content.located(relative.start_index, relative.content);
    token.start_index += value.start_index;
    token.end_index += value.start_index;
    const uint32_t line = token.line_col.first;
    token.line_col.first = value.line_col.first + line - 1;
    if (line == 1) token.line_col.second = value.line_col.second + token.line_col.second - 1;
    return token;
  };
  const ParsedHostExpression& analysed = *parsed.value();
  used.reserve(used.size() + analysed.used_variables.size());
  for (const Token& t : analysed.used_variables) used.push_back(rebase(t));
  for (const Comment& c : analysed.comments) comments.push_back(Comment{rebase(c.token), rebase(c.value)});
  return Unit{};
}

ParseResult<Unit> build_template_expression_into(const peg::Pair& pair, const ParserContext& context, Expr& expr) {
  expr.token = context.token_from_pair(pair);
  std::optional<peg::Pair> first;
  if (auto r = split_template_comments(pair.inner(), context, expr.comments,
                                       [&first](const peg::Pair& kept) {
                                         if (!first) first = kept;
                                       });
      !r.ok()) {
    return parse_fail(std::move(r).error());
  }
  if (!first) return parse_fail(context.pair_error(pair, "python_expr should contain python_expr"));
  const peg::Pair& python = *first;
  expr.value = token_within(expr.token, python, context);
  return parse_embedded_expression_into(expr.value, std::pair<uint32_t, uint32_t>{python.start(), python.end()},
                                        context, expr.used_variables, expr.comments);
}

namespace {

size_t attribute_comment_count(const std::vector<HtmlAttr>& attrs) {
  size_t count = 0;
  for (const HtmlAttr& attr : attrs) count += attr.comments.size();
  return count;
}

void append_comments(std::vector<Comment>& out, const std::vector<Comment>& comments) {
  if (!comments.empty()) out.insert(out.end(), comments.begin(), comments.end());
}

}  // namespace

std::vector<Comment> collect_node_comments(const std::vector<Comment>& tag_comments, const std::vector<HtmlAttr>& attrs) {
  std::vector<Comment> out;
  out.reserve(tag_comments.size() + attribute_comment_count(attrs));
  append_comments(out, tag_comments);
  for (const HtmlAttr& attr : attrs) append_comments(out, attr.comments);
  return out;
}

void close_node_with_body(Node::WithBody& node, HtmlEndTag&& end_tag) {
  node.end_tag = std::move(end_tag);
  gather_node_comments(node);
}

void gather_node_comments(Node::WithBody& node) {
  const HtmlStartTag& start_tag = node.start_tag;
  node.comments.reserve(node.body.comments.size() + node.end_tag.comments.size() +
                        attribute_comment_count(start_tag.attrs) + start_tag.comments.size());
  append_comments(node.comments, node.body.comments);
  append_comments(node.comments, node.end_tag.comments);
  for (const HtmlAttr& attr : start_tag.attrs) append_comments(node.comments, attr.comments);
  append_comments(node.comments, start_tag.comments);
}

Node build_node_with_body(HtmlStartTag&& start_tag, HtmlEndTag&& end_tag, Template&& body, std::vector<Token>&& introduced) {
  Node built;  // holds a default WithBody, filled in its place
  Node::WithBody& node = std::get<Node::WithBody>(*built.value);
  node.introduced_variables = std::move(introduced);
  node.start_tag = std::move(start_tag);
  node.body = std::move(body);
  close_node_with_body(node, std::move(end_tag));
  return built;
}

void make_void_node(Node& node) {
  auto& open = std::get<Node::WithBody>(*node.value);
  HtmlStartTag start_tag = std::move(open.start_tag);
  std::vector<Token> introduced = std::move(open.introduced_variables);
  Node::SelfClosing& closed = node.value->emplace<Node::SelfClosing>();
  closed.comments = start_tag.comments;
  closed.introduced_variables = std::move(introduced);
  closed.start_tag = std::move(start_tag);
}

ParseResult<Template> parse_template_elements(std::string_view text, const ParserContext& outer) {
  if (text.empty()) return Template{};
  // Each nested template runs the grammar and this loop again, one level deeper on the stack.
  if (outer.nested_depth > kMaxNestedTemplateDepth || (outer.nested_depth > 0 && support::stack_is_short())) {
    return parse_fail(outer.root_error(outer.base_offset, outer.base_offset + static_cast<uint32_t>(text.size()),
                                       "template-valued attributes nest more than " +
                                           std::to_string(kMaxNestedTemplateDepth) + " levels deep"));
  }
  // The grammar runs on the text with its foreign spans blanked; without spans, on the text itself.
  std::string masked_text;
  std::string_view grammar_text = text;
  if (!outer.foreign_spans->empty()) {
    auto masked = mask_foreign_spans(*outer.foreign_spans, outer.base_offset, text);
    if (!masked.ok()) return parse_fail(std::move(masked).error());
    masked_text = std::move(masked).value();
    grammar_text = masked_text;
  }
  ParserContext context = outer;
  context.grammar_text = grammar_text;
  auto matched = template_grammar_parse(R::template_, grammar_text, GrammarPairs::kForParser);
  if (!matched.ok()) {
    const peg::GrammarError& error = matched.error();
    std::string message = "Failed to parse template: " + error.message();
    if (error.is_span()) {
      return parse_fail(span_error_at_offset(context.root_text(), context.base_offset, error.start(), error.end(),
                                             std::move(message)));
    }
    const uint64_t pos = static_cast<uint64_t>(context.base_offset) + error.start();
    if (pos > std::numeric_limits<uint32_t>::max()) return parse_fail(TemplateParseError::value(std::move(message)));
    return parse_fail(position_error(context.root_text(), static_cast<uint32_t>(pos), std::move(message)));
  }
  const peg::Pairs top = matched.value().pairs();
  if (top.empty()) {
    return parse_fail(context.root_error(0, static_cast<uint32_t>(context.root_text().size()), "Template is empty"));
  }
  const peg::Pair template_pair = *top.begin();
  if (auto r = expect_rule(context.grammar_text, template_pair, R::template_); !r.ok()) return parse_fail(std::move(r).error());

  Template root;
  // The template comments among the elements lead the root's comments, ahead of those the other
  // elements add: gathered on the element walk, put in front once it is done.
  std::vector<Comment> element_comments;
  ElementScratch scratch;  // depth 0 is the root's, depth i + 1 that of stack[i]'s body
  ListScratch<Comment> comment_scratch;  // the same depths
  ScopeRecords scopes;
  std::vector<OpenFrame> stack;
  bool root_has_fill_child = false;
  auto current = [&]() -> Template& { return stack.empty() ? root : stack.back().shell().body; };
  // The record enclosing a tag met now, whose own frame (if it has one) is not yet on the stack.
  auto enclosing_scope = [&](size_t open_frames) {
    return open_frames == 0 ? ScopeRecords::kNone : stack[open_frames - 1].scope_record;
  };
  // A node just completed gets its used variables, then is checked and joins its parent.
  auto complete_node = [&](Node&& node, std::vector<StaticNamedSlot>&& slots) {
    fill_used_variables(node);
    return validate_tag_node(std::move(node), std::move(slots), stack, root, root_has_fill_child, context);
  };

  // The match has no template_element and html_tag pairs: each element's one inner pair stands in
  // its place.
  for (const peg::Pair inner : template_pair.inner()) {
    if (is_split_away(inner)) {
      if (auto r = append_split_comments(inner, context, element_comments); !r.ok()) return parse_fail(std::move(r).error());
      continue;
    }
    if (rule_of(inner) == R::EOI) continue;
    switch (rule_of(inner)) {
      case R::text:
      case R::html_directive:
      case R::html_processing_instruction: {
        if (auto r = append_text_elements(current().elements, context.token_from_pair(inner), context); !r.ok()) {
          return parse_fail(std::move(r).error());
        }
        break;
      }
      case R::html_comment: {
        auto built = build_html_comment(inner, context);
        if (!built.ok()) return parse_fail(std::move(built).error());
        if (auto r = append_text_elements(current().elements, std::move(built.value().second), context); !r.ok()) {
          return parse_fail(std::move(r).error());
        }
        current().comments.push_back(std::move(built.value().first));
        break;
      }
      case R::template_expression: {
        if (auto r = append_expression(inner, current(), context); !r.ok()) return parse_fail(std::move(r).error());
        break;
      }
      case R::html_raw: {
        if (stack.size() >= kMaxNodeDepth) return parse_fail(context.pair_error(inner, nesting_message()));
        auto node = build_raw_block(inner, context, scratch, stack.size() + 1);
        if (!node.ok()) return parse_fail(std::move(node).error());
        scopes.add(node.value().start_tag(), {}, enclosing_scope(stack.size()), context);
        fill_used_variables(node.value());
        current().elements.emplace_back(std::move(node).value());
        break;
      }
      case R::html_text_container: {
        if (stack.size() >= kMaxNodeDepth) return parse_fail(context.pair_error(inner, nesting_message()));
        auto built = build_text_container(inner, context, scratch, stack.size() + 1);
        if (!built.ok()) return parse_fail(std::move(built).error());
        const auto& container = std::get<Node::WithBody>(*built.value().first.value);
        scopes.add(container.start_tag, container.introduced_variables, enclosing_scope(stack.size()), context);
        if (auto r = complete_node(std::move(built.value().first), std::move(built.value().second)); !r.ok()) {
          return parse_fail(std::move(r).error());
        }
        break;
      }
      case R::html_start_tag:
      case R::html_end_tag:
      case R::html_self_closing_tag: {
        const peg::Pair tag = inner;
        switch (rule_of(tag)) {
          case R::html_start_tag: {
            // Parsed straight into a new frame's node, which a void element gives up again at once.
            OpenFrame& frame = stack.emplace_back();
            Node::WithBody& open = frame.shell();
            if (auto r = parse_start_tag_into(tag, false, context, open.start_tag, open.introduced_variables,
                                              frame.attribute_slots);
                !r.ok()) {
              return parse_fail(std::move(r).error());
            }
            frame.scope_record =
                scopes.add(open.start_tag, open.introduced_variables, enclosing_scope(stack.size() - 1), context);
            if (is_void_element(open.start_tag.name.content)) {
              Node node = std::move(frame.node);
              make_void_node(node);
              std::vector<StaticNamedSlot> slots = std::move(frame.attribute_slots);
              stack.pop_back();
              if (auto r = complete_node(std::move(node), std::move(slots)); !r.ok()) return parse_fail(std::move(r).error());
            } else if (stack.size() > kMaxNodeDepth) {
              return parse_fail(context.token_error(open.start_tag.token, nesting_message()));
            } else {
              open.body.elements = scratch.take(stack.size());
              open.body.comments = comment_scratch.take(stack.size());
            }
            break;
          }
          case R::html_end_tag: {
            // Parsed straight into the innermost frame's node, whose end tag it is when the names match.
            HtmlEndTag unmatched;
            HtmlEndTag& end = stack.empty() ? unmatched : stack.back().shell().end_tag;
            if (auto r = parse_end_tag_into(tag, context, end); !r.ok()) return parse_fail(std::move(r).error());
            if (stack.empty()) {
              return parse_fail(context.token_error(end.token, "Unexpected closing tag '</" + end.name.content +
                                                                   ">': no matching opening tag"));
            }
            OpenFrame& frame = stack.back();
            Node::WithBody& open = frame.shell();
            const auto& open_name = open.start_tag.name.content;
            if (!ascii_iequals(open_name, end.name.content)) {
              return parse_fail(context.token_error(end.token, "Mismatched tags: expected closing tag '</" + open_name +
                                                                   ">', found '</" + end.name.content + ">'"));
            }
            scratch.settle(stack.size(), open.body.elements);
            comment_scratch.settle(stack.size(), open.body.comments);
            gather_node_comments(open);
            Node node = std::move(frame.node);
            std::vector<StaticNamedSlot> slots = std::move(frame.attribute_slots);
            stack.pop_back();
            if (auto r = complete_node(std::move(node), std::move(slots)); !r.ok()) return parse_fail(std::move(r).error());
            break;
          }
          case R::html_self_closing_tag: {
            Node node;
            Node::SelfClosing& self_closing = node.value->emplace<Node::SelfClosing>();
            std::vector<StaticNamedSlot> slots;
            if (auto r = parse_start_tag_into(tag, true, context, self_closing.start_tag,
                                              self_closing.introduced_variables, slots);
                !r.ok()) {
              return parse_fail(std::move(r).error());
            }
            scopes.add(self_closing.start_tag, self_closing.introduced_variables, enclosing_scope(stack.size()), context);
            self_closing.comments = collect_node_comments(self_closing.start_tag.comments, self_closing.start_tag.attrs);
            if (auto r = complete_node(std::move(node), std::move(slots)); !r.ok()) return parse_fail(std::move(r).error());
            break;
          }
          default:
            return parse_fail(context.pair_error(tag, "Unexpected HTML tag rule: " + std::string(tag.rule_name())));
        }
        break;
      }
      default:
        return parse_fail(
            context.pair_error(inner, "Unexpected template element rule: " + std::string(inner.rule_name())));
    }
  }
  if (!stack.empty()) {
    const HtmlStartTag& unclosed = stack.back().shell().start_tag;
    const auto& name = unclosed.name.content;
    return parse_fail(context.token_error(unclosed.token, "Unclosed tag <" + name + ">: expected </" +
                                                                             name + "> before end of template"));
  }
  root.comments.insert(root.comments.begin(), std::make_move_iterator(element_comments.begin()),
                       std::make_move_iterator(element_comments.end()));
  scratch.settle(0, root.elements);
  comment_scratch.settle(0, root.comments);
  root.used_variables = collect_used_variables(root);
  if (auto r = scopes.check(root.used_variables, context); !r.ok()) return parse_fail(std::move(r).error());
  return root;
}

ParseResult<Template> parse_template_source(std::string_view source, std::shared_ptr<const TemplateLanguage> backend,
                                            std::shared_ptr<const UserRuleMap> user_rules) {
  if (source.size() > std::numeric_limits<uint32_t>::max() / 2) {
    return parse_fail(TemplateParseError::value("Template source is too large"));
  }
  ParserContext context = ParserContext::create(source, std::move(backend), std::move(user_rules));
  return parse_template_elements(source, context);
}

ParseResult<Template> parse_template_with_options(std::string_view source, std::optional<TargetLanguage> language,
                                                  std::shared_ptr<const UserRuleMap> user_rules,
                                                  const ParseOptions& options) {
  std::shared_ptr<const TemplateLanguage> backend = select_template_language(language.value_or(TargetLanguage::Python));
  if (options.foreign_spans.empty() && options.source_offset == 0 && !options.root_source) {
    return parse_template_source(source, std::move(backend), std::move(user_rules));
  }
  auto projected = project_template_source(options, source);
  if (!projected.ok()) return parse_fail(std::move(projected).error());
  if (projected.value().root.size() > std::numeric_limits<uint32_t>::max() / 2) {
    return parse_fail(TemplateParseError::value("Template source is too large"));
  }
  ParserContext context = ParserContext::create(projected.value().root, std::move(backend), std::move(user_rules));
  context.base_offset = options.source_offset;
  const auto [line, column] = context.line_col(options.source_offset);
  context.base_line_delta = line - 1;
  context.base_column_delta = column - 1;
  auto spans = std::make_shared<const std::vector<ForeignSpan>>(std::move(projected.value().spans));
  context.foreign_spans = spans;
  context.claimed->assign(spans->size(), false);
  auto parsed = parse_template_elements(source, context);
  if (!parsed.ok()) return parsed;
  for (size_t i = 0; i < spans->size(); ++i) {
    const ForeignSpan& span = (*spans)[i];
    if (!(*context.claimed)[i]) {
      return parse_fail(context.root_error(
          span.start_byte, span.end_byte,
          "FOREIGN_SPAN_UNSUPPORTED_POSITION: provider " + quoted_text(span.provider) + " span " +
              std::to_string(span.start_byte) + ".." + std::to_string(span.end_byte) +
              " has no supported Yelmo source owner"));
    }
  }
  return parsed;
}

}  // namespace yelmo::template_parser
