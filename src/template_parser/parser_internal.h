// The pieces of the template parser that its files share: the builders of leaf elements, tags
// and attributes, the node builders and post-passes, and tag validation. Each takes the parse
// context; every failure is a TemplateParseError. Not part of the parser's public entry.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "peg/pairs.h"
#include "template_parser/parser_context.h"

namespace yelmo::template_parser {

// --- Leaves (parser.cpp) --------------------------------------------------------------------

// Whether the comment split takes `pair` out of its siblings: spacing (with the template comments
// inside it) and a template comment. The other pairs are kept.
inline bool is_split_away(const peg::Pair& pair) {
  const TemplateRule rule = rule_of(pair);
  return rule == TemplateRule::spacing || rule == TemplateRule::spacing_with_whitespace ||
         rule == TemplateRule::template_comment;
}
// The test of expect_rule and expect_one_of_rules, for the hot paths that build their error (by
// calling them) only when it fails: on success no result is made and dropped.
inline bool has_rule(const peg::Pair& pair, TemplateRule rule) { return rule_of(pair) == rule; }
inline bool has_one_of_rules(const peg::Pair& pair, std::initializer_list<TemplateRule> rules) {
  return std::find(rules.begin(), rules.end(), rule_of(pair)) != rules.end();
}
// The comments of a spacing pair or of a template comment, in source order.
ParseResult<Unit> append_split_comments(const peg::Pair& pair, const ParserContext& context,
                                        std::vector<Comment>& comments);
// Takes template comments (also those inside spacing) out of a run of sibling pairs in one walk:
// each pair that is not split away goes to `keep` in order, and the comments are appended to
// `comments`.
template <typename Keep>
ParseResult<Unit> split_template_comments(const peg::Pairs& pairs, const ParserContext& context,
                                          std::vector<Comment>& comments, Keep&& keep) {
  for (peg::Pair pair : pairs) {
    if (!is_split_away(pair)) {
      keep(pair);
      continue;
    }
    if (rule_of(pair) != TemplateRule::template_comment && pair.inner().empty()) {
      continue;  // spacing of white space only, the common case
    }
    if (auto r = append_split_comments(pair, context, comments); !r.ok()) return r;
  }
  return Unit{};
}
// The token of `pair`, which lies inside `outer` (a token of the root) a few bytes after its start:
// the same as ParserContext::token_from_pair, with the line and column counted on from the outer
// token's when the bytes between are ASCII on one line.
Token token_within(const Token& outer, const peg::Pair& pair, const ParserContext& context);
// An expression element written straight into `expr` (a default Expr, in its list already).
ParseResult<Unit> build_template_expression_into(const peg::Pair& pair, const ParserContext& context, Expr& expr);
// The back-end's analysis of the Python text of `value`, rebased into the root: its used variables
// appended to `used` and its comments to `comments`. `range` is the grammar-text range a failure
// is reported over (default: the value's root range).
ParseResult<Unit> parse_embedded_expression_into(const Token& value, std::optional<std::pair<uint32_t, uint32_t>> range,
                                                 const ParserContext& context, std::vector<Token>& used,
                                                 std::vector<Comment>& comments);

// Makes room in a body's element list before its first element: bodies mostly hold a few
// elements, and one allocation for them beats growing one element at a time.
inline void reserve_first_elements(std::vector<TemplateElement>& elements) {
  if (elements.capacity() == 0) elements.reserve(4);
}

// build_text_elements, with the case of a parse without foreign spans inline: the one text element.
inline ParseResult<Unit> append_text_elements(std::vector<TemplateElement>& elements, Token text,
                                              const ParserContext& context) {
  if (!context.foreign_spans->empty()) return build_text_elements(elements, std::move(text), context);
  reserve_first_elements(elements);
  elements.emplace_back(Text{std::move(text)});
  return Unit{};
}
// expression_overlaps_foreign_span of the context's spans, none tested when there are none.
inline bool overlaps_foreign_span(const ParserContext& context, uint32_t start, uint32_t end) {
  return !context.foreign_spans->empty() && expression_overlaps_foreign_span(*context.foreign_spans, start, end);
}

// --- Tags and attributes (parser_tags.cpp) -----------------------------------------------------

struct ParsedStartTag {
  HtmlStartTag start_tag;
  std::vector<Token> introduced_variables;
  std::vector<StaticNamedSlot> attribute_slots;
};
// A start or self-closing tag written straight into the given records (an open frame's, say), so
// that the large records are not moved from result to result.
ParseResult<Unit> parse_start_tag_into(const peg::Pair& pair, bool self_closing, const ParserContext& context,
                                       HtmlStartTag& tag, std::vector<Token>& introduced,
                                       std::vector<StaticNamedSlot>& slots);
ParseResult<ParsedStartTag> parse_html_start_tag(const peg::Pair& pair, const ParserContext& context);
ParseResult<HtmlEndTag> parse_html_end_tag(const peg::Pair& pair, const ParserContext& context);
// An end tag written straight into `tag` (a default one: an open frame's, say).
ParseResult<Unit> parse_end_tag_into(const peg::Pair& pair, const ParserContext& context, HtmlEndTag& tag);
// Whether a Python-side name is a plain variable (always analysed as Python).
ParseResult<Unit> check_fill_binding_identifier(const Token& token, const ParserContext& context);

// --- Nodes and post-passes (parser.cpp) --------------------------------------------------------

// The node builders leave `used_variables` empty (of nodes and of their bodies): the element loop
// fills them as each node completes, before the node joins its parent.
Node build_node_with_body(HtmlStartTag&& start_tag, HtmlEndTag&& end_tag, Template&& body, std::vector<Token>&& introduced);
// Completes a node whose start tag and body are in place: its end tag and its comments.
void close_node_with_body(Node::WithBody& node, HtmlEndTag&& end_tag);
// Completes a node whose start tag, body and end tag are in place: its comments.
void gather_node_comments(Node::WithBody& node);
// Turns a node holding a start tag in a WithBody (and nothing else yet) into a void element's
// self-closing node, in the same box.
void make_void_node(Node& node);
std::vector<Comment> collect_node_comments(const std::vector<Comment>& tag_comments, const std::vector<HtmlAttr>& attrs);

// --- Introduced-variable scoping (variable_scoping.cpp) -----------------------------------------

// The scoping facts of one template's tags, recorded in document order as the element loop meets
// their start tags; only the tags that introduce names or hold template-valued attributes are
// kept. check() refuses a name introduced twice on one tag, or one that the template reads from
// its caller or that an enclosing tag introduced, reporting the first offence in document order.
class ScopeRecords {
 public:
  static constexpr size_t kNone = static_cast<size_t>(-1);  // no enclosing record
  // Records the tag just parsed inside the tag of record `enclosing`. Returns the tag's record, or
  // `enclosing` when it needs none: either way, the enclosing record of what its body holds.
  size_t add(const HtmlStartTag& tag, const std::vector<Token>& introduced, size_t enclosing,
             const ParserContext& context);
  // `used`: the template's used variables, the names it reads from its caller.
  ParseResult<Unit> check(const std::vector<Token>& used, const ParserContext& context) const;

 private:
  struct CachedAttr {
    size_t begin, end;  // the variables of a template-valued attribute, in the pools
    bool control_key;   // a control-flow attribute
  };
  struct Record {
    size_t enclosing;
    TokenText tag;                                    // the name as written
    size_t first, introduced_end, first_repeat;       // the introduced variables; the first repeat
    size_t attrs_begin, attrs_end;                    // in attrs_
    bool loop_host;                                   // the attributes but control flow see the names
  };
  void push_name(const Token& variable);

  std::vector<Record> records_;
  std::vector<CachedAttr> attrs_;
  std::vector<Token> tokens_;       // the recorded variables
  std::vector<std::string> names_;  // their NFKC names
};

// --- Validation (tag_validation.cpp) ------------------------------------------------------------

// A tag whose body is open. Its node is built in place: the start tag is parsed into it, the body
// filled in it, and the end tag added when it closes, so that nothing large moves on completion.
struct OpenFrame {
  Node node;  // holds a WithBody
  std::vector<StaticNamedSlot> attribute_slots;
  bool has_fill_child = false;  // some element of `body` is a `<y-fill>` node
  size_t scope_record = ScopeRecords::kNone;  // the enclosing record of the body's tags

  // The node's WithBody; the frame's node always holds one.
  Node::WithBody& shell() { return std::get<Node::WithBody>(*node.value); }
  const Node::WithBody& shell() const { return std::get<Node::WithBody>(*node.value); }
};
// Checks a finished node in its place and, on success, appends it to its parent (the innermost
// frame, or `root`) with its slots and comments.
ParseResult<Unit> validate_tag_node(Node&& node, std::vector<StaticNamedSlot> attribute_slots,
                                    std::vector<OpenFrame>& stack, Template& root, bool& root_has_fill_child,
                                    const ParserContext& context);
ParseResult<Unit> check_client_props_directive(const HtmlStartTag& tag, const ParserContext& context);
ParseResult<Unit> check_tag_attributes_against_rules(const HtmlStartTag& tag, const UserRuleMap& rules,
                                                     const ParserContext& context);
ParseResult<Unit> check_key_ignore_attributes(const HtmlStartTag& tag, const ParserContext& context);

}  // namespace yelmo::template_parser
