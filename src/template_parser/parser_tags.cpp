// Tags and their attributes: start, end and self-closing tags; attribute kinds, values and the
// expressions or nested templates inside them; the tag-level directive rules (fill data bindings,
// loop clauses, conditions) that decide the variables a tag introduces.
#include <algorithm>
#include <set>

#include "support/internal_fault.h"
#include "template_parser/grammar/template_grammar.h"
#include "template_parser/parser.h"
#include "template_parser/parser_internal.h"
#include "template_parser/tag_names.h"
#include "template_parser/tag_tables.h"

namespace yelmo::template_parser {
namespace {

using R = TemplateRule;

// The names accepted on start and end tags. A self-closing tag takes only html_tag_name, which
// parse_start_tag_into tests apart from this list.
constexpr std::initializer_list<R> kTagNameRules = {R::html_tag_name,          R::html_raw_tag_name,
                                                    R::html_script_tag_name,   R::html_style_tag_name,
                                                    R::html_textarea_tag_name, R::html_title_tag_name};

// Refuses 'y-raw' only when it was matched as an ordinary html_tag_name. A name matched by another
// rule, such as html_raw_tag_name, passes whatever its text, so start, self-closing and end tags
// can all share this one test.
ParseResult<Unit> check_reserved_name(const peg::Pair& name_pair, const Token& name, const ParserContext& context) {
  if (rule_of(name_pair) == R::html_tag_name && std::string_view(name.content) == "y-raw") {
    return parse_fail(context.token_error(name, "Tag name '" + name.content +
                                                    "' is reserved and cannot be used as a regular HTML tag. Use the "
                                                    "special syntax instead."));
  }
  return Unit{};
}

// The value of a quoted attribute without its quotes: what sub_token(value, 1, -1) gives, built
// without its character walk when both ends are single-byte quotes on the value's line.
Token quoted_inner_token(const Token& value) {
  const auto& text = value.content;
  // The quick path needs a quote at both ends; anything shorter than two bytes or without them
  // goes through sub_token. For `"ab"` at 10..14, column 5, the result is `ab` at 11..13, column
  // 6.
  if (text.size() < 2 || (text.front() != '"' && text.front() != '\'') || (text.back() != '"' && text.back() != '\'')) {
    return sub_token(value, 1, -1);
  }
  return Token{value.content.slice(1, value.content.size() - 2), value.start_index + 1, value.end_index - 1,
               {value.line_col.first, value.line_col.second + 1}};
}

// Where a tag's attributes and their slots are written (the tag's own lists, empty before).
struct AttributesOut {
  // Both members are references, so this must not outlive the tag records it points at. After a
  // failure the lists may be partly filled.
  std::vector<HtmlAttr>& attrs;
  std::vector<StaticNamedSlot>& slots;
};

// Whether a y- attribute's (masked) value is template markup rather than a Python expression.
bool is_template_value(std::string_view masked) {
  // Fragment delimiters settle the question at once, without a run of the grammar.
  if (detect_fragment_delimiters(masked)) return true;
  const std::string_view trimmed = trim_unicode_whitespace(masked);
  // A cheap filter before the grammar run: only '<' followed directly by an ASCII letter can open
  // a tag here. Values such as `a < b` or `<5` stay expressions.
  if (trimmed.size() < 2 || trimmed[0] != '<' ||
      !((trimmed[1] >= 'a' && trimmed[1] <= 'z') || (trimmed[1] >= 'A' && trimmed[1] <= 'Z'))) {
    return false;
  }
  // A value that merely looks like markup and fails the template grammar is not an error here: it
  // is then read as an expression, and that reading reports what is wrong with it.
  auto matched = template_grammar_parse(R::template_, trimmed, GrammarPairs::kForParser);
  if (!matched.ok()) return false;
  const peg::Pairs top = matched.value().pairs();
  if (top.empty()) return false;
  // The first element decides (the match has no template_element and html_tag pairs).
  for (peg::Pair first : (*top.begin()).inner()) {
    // Pairs are passed over only while they are EOI; any other rule returns at once, so what
    // follows the first element has no say in the answer.
    switch (rule_of(first)) {
      case R::EOI: continue;
      case R::html_raw:
      case R::html_text_container:
      case R::html_end_tag:
      case R::html_self_closing_tag: return true;
      // An opening tag in first place counts only if it is a void element, which is complete by
      // itself: `<br>` gives true, `<div>` gives false. A value that starts with a non-void
      // opening tag is taken as a template only through the fragment delimiters tested at the top.
      case R::html_start_tag: {
        auto it = first.inner().begin();
        auto name = next_inner_pair_with_rule(it, first.inner().end(), R::html_tag_name);
        return name && is_void_element(name->text());
      }
      default: return false;
    }
  }
  return false;
}

// The variables that the nodes of a nested template introduce, in document order, with those of
// the template-valued attributes inside it. A work list of element ranges, not recursion.
void collect_nested_introduced_variables(const std::vector<TemplateElement>& elements, const ParserContext& context,
                                         std::vector<Token>& out) {
  // Each entry is the part of one element list still to visit, as a begin and end pointer. The
  // lists must not change during the walk, as the pointers go straight into them.
  std::vector<std::pair<const TemplateElement*, const TemplateElement*>> pending{
      {elements.data(), elements.data() + elements.size()}};
  while (!pending.empty()) {
    // `next` and `end` refer into the last entry of `pending`, so they are valid only until
    // something is added to it. That is why `next` is advanced before the node is looked at and
    // neither is read after the emplace_back below.
    auto& [next, end] = pending.back();
    if (next == end) {
      pending.pop_back();
      continue;
    }
    const TemplateElement& element = *next++;
    const auto* node = std::get_if<Node>(&element.value);
    if (node == nullptr) continue;
    const std::vector<TemplateElement>* body = nullptr;
    std::visit(
        [&](const auto& n) {
          // The order within a node is its own variables, then those cached for its attributes,
          // then those of its body. With the body pushed last and taken up first, the whole list
          // comes out in document order.
          out.insert(out.end(), n.introduced_variables.begin(), n.introduced_variables.end());
          for (const HtmlAttr& attr : n.start_tag.attrs) {
            // The entries are the ones parse_template_value writes, under the same key: the range
            // of the whole attribute token. An attribute without an entry, such as a static one,
            // adds nothing.
            auto entry = context.variable_cache->find({attr.token.start_index, attr.token.end_index});
            if (entry != context.variable_cache->end()) out.insert(out.end(), entry->second.begin(), entry->second.end());
          }
          if constexpr (std::is_same_v<std::decay_t<decltype(n)>, Node::WithBody>) body = &n.body.elements;
        },
        *node->value);
    // The body goes on top of the list and is finished before the node's following siblings, whose
    // position was already saved through `next`. Nesting depth thus costs entries in `pending`
    // rather than call stack.
    if (body != nullptr) pending.emplace_back(body->data(), body->data() + body->size());
  }
}

// The template-value steps of a y- attribute (after the decision said "template").
ParseResult<std::vector<StaticNamedSlot>> parse_template_value(HtmlAttr& attr, const ParserContext& context) {
  // These three keys need a value that yields a loop clause or a condition, so markup is refused
  // before anything nested is parsed.
  const auto& key = attr.key.content;
  if (key == "y-for") {
    return parse_fail(context.token_error(
        attr.token, "'y-for' must contain a for-loop clause expression; template values are not allowed."));
  }
  if (key == "y-if" || key == "y-elif") {
    return parse_fail(
        context.token_error(attr.token, "'" + key + "' condition must be an expression; template values are not allowed."));
  }
  // With fragment delimiters only the text between them is the nested template; without them it is
  // the whole inner value.
  const Token& inner = *attr.inner_value;
  Token nested = inner;
  if (auto fragment = detect_fragment_delimiters(inner.content)) {
    nested = sub_token(inner, static_cast<int64_t>(fragment->first), static_cast<int64_t>(fragment->second));
  }
  // The nested text is parsed by the same element parser as the root, so tags inside it come back
  // through the functions of this file, and their attributes may hold templates in turn.
  ParserContext child = context.child(nested);
  auto parsed = parse_template_elements(nested.content, child);
  if (!parsed.ok()) return parse_fail(std::move(parsed).error());
  std::vector<Token> introduced;
  // Must run while the parsed tree is still alive, and after the nested parse has cached the
  // variables of its own template-valued attributes, since these are looked up rather than
  // gathered again.
  collect_nested_introduced_variables(parsed.value().elements, context, introduced);
  (*context.variable_cache)[{attr.token.start_index, attr.token.end_index}] = std::move(introduced);
  // The nested tree goes once its lists are taken.
  attr.comments = std::move(parsed.value().comments);
  attr.used_variables = std::move(parsed.value().used_variables);
  // The range is that of the full inner value, fragment delimiters included, and not that of
  // `nested`.
  auto parts = check_foreign_span_boundary(context, inner.start_index, inner.end_index, /*claim=*/false);
  if (!parts.ok()) return parse_fail(std::move(parts).error());
  attr.foreign_parts = std::move(parts).value();
  attr.kind = HtmlAttrKind::Template;
  // The slots are handed back instead of being stored on the attribute; parse_html_attributes
  // appends them to the list of the enclosing tag.
  return std::move(parsed.value().slots);
}

// The attributes among the pairs [from, end) of a tag, skipping the pairs the comment split takes
// away (their comments are the tag's).
ParseResult<Unit> parse_html_attributes(peg::Pairs::Iterator from, peg::Pairs::Iterator end,
                                        const ParserContext& context, AttributesOut out) {
  const std::string_view grammar = context.grammar_text;
  size_t attribute_count = 0;
  // The bool counts as 0 or 1: spacing, attribute, spacing, attribute gives 2. The exact count
  // lets the list be allocated once.
  for (auto it = from; it != end; ++it) attribute_count += !is_split_away(*it);
  out.attrs.reserve(attribute_count);
  for (auto it = from; it != end; ++it) {
    const peg::Pair pair = *it;
    if (is_split_away(pair)) continue;
    // expect_rule is called only for its error, once the cheap test has failed.
    if (!has_rule(pair, R::html_attribute)) return parse_fail(expect_rule(grammar, pair, R::html_attribute).error());
    // Built in its place in the list (a failure drops the whole list).
    HtmlAttr& attr = out.attrs.emplace_back();
    // This token has to be set before the name and value tokens, because token_within counts their
    // line and column on from it.
    attr.token = context.token_from_pair(pair);
    const peg::Pairs inner = pair.inner();
    if (inner.empty()) return parse_fail(context.pair_error(pair, "html_attribute should contain html_attribute_name"));
    auto inner_it = inner.begin();
    const peg::Pair name_pair = *inner_it++;
    if (!has_one_of_rules(name_pair, {R::html_attribute_name, R::html_meta_attribute_name})) {
      return parse_fail(
          expect_one_of_rules(grammar, name_pair, {R::html_attribute_name, R::html_meta_attribute_name}).error());
    }
    const bool is_meta = rule_of(name_pair) == R::html_meta_attribute_name;
    attr.key = token_within(attr.token, name_pair, context);
    // A bare attribute leaves `value` and `inner_value` empty. The checks below rely on this to
    // tell `key` from `key=""`, where both are present and the inner text is empty.
    if (inner_it != inner.end()) {
      const peg::Pair value_pair = *inner_it;
      peg::Pairs value_inner = value_pair.inner();
      if (value_inner.empty()) {
        return parse_fail(context.pair_error(
            value_pair, "html_attribute_value should contain double_quoted_value, single_quoted_value, or unquoted_value"));
      }
      const peg::Pair quoted = *value_inner.begin();
      const R rule = rule_of(quoted);
      if (rule == R::double_quoted_value || rule == R::single_quoted_value) {
        // For a quoted value `value` keeps the quotes and `inner_value` drops them; for an
        // unquoted one both are the same token and `quote_char` is left as it was.
        attr.value = token_within(attr.token, quoted, context);
        attr.inner_value = quoted_inner_token(*attr.value);
        attr.quote_char = rule == R::double_quoted_value ? U'"' : U'\'';
      } else if (rule == R::unquoted_value) {
        attr.value = token_within(attr.token, quoted, context);
        attr.inner_value = attr.value;
      } else {
        return parse_fail(context.pair_error(
            value_pair, "Expected double_quoted_value, single_quoted_value, or unquoted_value, got " + quoted.dump()));
      }
    }
    const auto& key = attr.key.content;
    const BuiltinName key_name = builtin_name(key);
    // Worked out once for the two cases that refuse foreign source: metadata attributes and
    // expression attributes. Static and template values may contain it and record it in
    // `foreign_parts` instead.
    const bool overlaps = attr.inner_value && overlaps_foreign_span(context, attr.inner_value->start_index,
                                                                    attr.inner_value->end_index);
    // The test is on `value`, not on its text, so an empty `""` is refused as well.
    if (attr.value && (key_name == BuiltinName::kElse || key_name == BuiltinName::kEmpty)) {
      return parse_fail(context.token_error(
          attr.token, "'" + key + "' takes no value. Write it as a bare control-flow marker."));
    }
    std::vector<StaticNamedSlot> slots;
    if (is_meta) {
      if (overlaps) {
        return parse_fail(context.token_error(*attr.inner_value,
                                              "FOREIGN_SPAN_UNSUPPORTED_POSITION: framework metadata attributes remain "
                                              "Yelmo-owned expressions"));
      }
      // The key is looked at only after the foreign span test, so a metadata attribute with
      // foreign source gets that error even when its name is unknown.
      if (key_name == BuiltinName::kKeyMarker) {
        // Covers three forms: no value at all, an empty value and one of white space only. None of
        // them would give the analysis below an expression to read.
        if (!attr.inner_value || is_blank(attr.inner_value->content)) {
          return parse_fail(context.token_error(
              attr.token, "'#y-key' must have an expression value whose result is the node's key, e.g. "
                          "#y-key=\"item.id\"."));
        }
        // parse_embedded_expression_into appends to the lists it is given, so they are emptied
        // first to hold this value's results alone.
        attr.used_variables.clear();
        attr.comments.clear();
        if (auto r = parse_embedded_expression_into(*attr.inner_value, std::nullopt, context, attr.used_variables, attr.comments);
            !r.ok()) {
          return r;
        }
        attr.kind = HtmlAttrKind::Meta;
      } else if (key_name == BuiltinName::kIgnoreMarker) {
        if (attr.value) {
          return parse_fail(context.token_error(
              attr.token, "'#y-ignore' takes no value. Write the bare marker ('#y-ignore') to opt the element subtree "
                          "or component range out of morphing."));
        }
        attr.kind = HtmlAttrKind::Meta;
      } else {
        return parse_fail(context.token_error(
            attr.key, "Unknown '#y-*' attribute '" + key +
                          "'. The '#y-*' channel is reserved for framework metadata about the node, and has exactly "
                          "two members: '#y-key' and '#y-ignore'."));
      }
    } else if (!starts_with_y(key)) {
      // The value is kept as text, with no variables read from it. For some tags this is not
      // final: process_directive_attributes later analyses the `each` of a y-for and the `cond` of
      // a conditional tag and changes their kind to Expression.
      attr.kind = HtmlAttrKind::Static;
      if (attr.inner_value && !context.foreign_spans->empty()) {  // without spans a value holds no parts
        auto parts = check_foreign_span_boundary(context, attr.inner_value->start_index, attr.inner_value->end_index);
        if (!parts.ok()) return parse_fail(std::move(parts).error());
        attr.foreign_parts = std::move(parts).value();
      }
    } else if (!attr.inner_value) {
      // A bare y- attribute, such as an else marker, is an Expression with nothing to analyse, so
      // its variables and comments stay empty.
      attr.kind = HtmlAttrKind::Expression;
    } else {
      const Token& inner_value = *attr.inner_value;
      // `masked` may become a view of this string, which is therefore declared outside the block
      // that fills it and must live until is_template_value has returned.
      std::string masked_value;
      std::string_view masked = inner_value.content;  // as the value reads with its foreign spans blanked
      if (!context.foreign_spans->empty()) {
        auto blanked = mask_foreign_spans(*context.foreign_spans, inner_value.start_index, inner_value.content);
        if (!blanked.ok()) return parse_fail(std::move(blanked).error());
        masked_value = std::move(blanked).value();
        masked = masked_value;
      }
      // The decision is made on the blanked text, so that characters inside a foreign span cannot
      // make an expression look like markup or the other way round. The parsing that follows reads
      // the original value.
      if (is_template_value(masked)) {
        auto nested_slots = parse_template_value(attr, context);
        if (!nested_slots.ok()) return parse_fail(std::move(nested_slots).error());
        slots = std::move(nested_slots).value();
      } else {
        // Tested only once the value is known to be an expression, since a template value is
        // allowed to contain foreign spans.
        if (overlaps) {
          return parse_fail(context.token_error(
              inner_value, "FOREIGN_SPAN_UNSUPPORTED_POSITION: a Yelmo expression attribute cannot contain foreign source"));
        }
        attr.used_variables.clear();
        attr.comments.clear();
        if (auto r = parse_embedded_expression_into(inner_value, std::nullopt, context, attr.used_variables, attr.comments);
            !r.ok()) {
          return r;
        }
        attr.kind = HtmlAttrKind::Expression;
      }
    }
    // Only a template value puts anything in `slots`. Appending per attribute keeps the tag's
    // slots in the order in which its attributes are written.
    for (StaticNamedSlot& slot : slots) out.slots.push_back(std::move(slot));
  }
  return Unit{};
}

// A token of a grammar run over `value`'s text, moved into the root.
Token map_relative_token(const Token& value, std::string_view content, uint32_t start, uint32_t end, uint32_t line,
                         uint32_t column) {
  Token t;
  // The text is tied to its place inside `value`, so the token can refer to the root's own
  // characters.
  t.content = value.content.located(start, content);
  t.start_index = value.start_index + start;
  t.end_index = value.start_index + end;
  t.line_col.first = value.line_col.first + line - 1;
  t.line_col.second = line == 1 ? value.line_col.second + column - 1 : column;
  return t;
}

// A pair of a grammar run over `value`'s text, moved into the root; `lines` indexes that text.
Token map_pair_token(const Token& value, const LineIndex& lines, const peg::Pair& pair) {
  // `lines` has to be built from the content of this same `value`, because the pair's offsets
  // count from the start of that text.
  const auto [line, column] = lines.line_col(pair.start());
  return map_relative_token(value, pair.text(), pair.start(), pair.end(), line, column);
}

Token map_backend_token(const Token& value, const Token& relative) {
  return map_relative_token(value, relative.content, relative.start_index, relative.end_index, relative.line_col.first,
                            relative.line_col.second);
}

// Analyses a loop clause for both of its spellings, the `each` of a y-for tag and the y-for
// attribute. The first list of the result holds the loop variables, the second the variables that
// the clause reads, both with root positions.
ParseResult<std::pair<std::vector<Token>, std::vector<Token>>> parse_loop_clause(const Token& value,
                                                                                const ParserContext& context) {
  auto loop = analyse_loop_clause(context, value.content);
  if (!loop.ok()) return parse_fail(context.token_error(value, "Failed to parse 'each' attribute: " + loop.error()));
  // `spec` refers to what `loop` holds, so `loop` must stay alive until both lists are mapped.
  const LoopSpecification& spec = *loop.value();
  std::vector<Token> loop_variables;
  loop_variables.reserve(spec.loop_variables.size());
  std::set<std::string> seen;  // the NFKC form of each name before
  for (const Token& t : spec.loop_variables) {
    Token mapped = map_backend_token(value, t);
    // Python compares identifiers by their NFKC form, so two spellings that normalise alike are
    // one name and count as a repeat. For targets `x, y, x` the third insert fails and the error
    // points at the third token.
    if (!seen.insert(nfkc_name(mapped.content)).second) {
      return parse_fail(context.token_error(mapped, "Cannot define variable '" + mapped.content +
                                                        "' more than once in a '<y-for>' clause. Use a distinct name "
                                                        "for each loop target."));
    }
    loop_variables.push_back(std::move(mapped));
  }
  std::vector<Token> used;
  used.reserve(spec.used_variables.size());
  for (const Token& t : spec.used_variables) used.push_back(map_backend_token(value, t));
  return std::pair<std::vector<Token>, std::vector<Token>>{std::move(loop_variables), std::move(used)};
}

// Begins with the quote that closes the variable's name in the message. Fields and the rest
// binding share it, so both report a repeat in the same words.
constexpr const char* kFillDefinedTwice = "' more than once in a <y-fill> data binding.";

// The `data` binding of a y-fill: the pattern and the names it introduces.
ParseResult<std::pair<FillDataPattern, std::vector<Token>>> parse_fill_binding(const Token& value,
                                                                               const ParserContext& context) {
  // `matched` owns the match from which all the pairs below are taken, so it must live to the end
  // of the function.
  auto matched = template_grammar_parse(R::fill_data_pattern, value.content);
  if (!matched.ok() || matched.value().pairs().empty()) {
    return parse_fail(context.token_error(
        value, "Invalid <y-fill> data binding. Use a variable name or one-level destructuring such as '{ root_attrs, "
               "table_attrs as inner_table_attrs, **rest }'."));
  }
  const peg::Pair pattern_pair = *matched.value().pairs().begin();
  std::optional<peg::Pair> form;
  for (peg::Pair p : pattern_pair.inner()) {
    if (rule_of(p) == R::fill_data_destructure || rule_of(p) == R::fill_data_identifier) {
      form = p;
      break;
    }
  }
  // A matched pattern without either form means that grammar and code disagree, not that the
  // template is wrong; hence an internal fault instead of a parse error. The other throws in this
  // function follow the same rule.
  if (!form) throw support::InternalFault("fill_data_pattern without a binding form: " + pattern_pair.dump());
  // One index for the positions of all names: a long binding is read in time linear in its size.
  const LineIndex lines(value.content);
  FillDataPattern pattern;
  pattern.token = value;
  std::vector<Token> introduced;
  // The undivided form: `slot_data` gives `whole` and one introduced name, and leaves `fields` and
  // `rest` empty.
  if (rule_of(*form) == R::fill_data_identifier) {
    Token whole = map_pair_token(value, lines, *form);
    if (auto r = check_fill_binding_identifier(whole, context); !r.ok()) return parse_fail(std::move(r).error());
    // Copied here because the next line moves the token into the pattern.
    introduced.push_back(whole);
    pattern.whole = std::move(whole);
    return std::pair<FillDataPattern, std::vector<Token>>{std::move(pattern), std::move(introduced)};
  }
  // The items are gathered first so that the loop knows how many there are, which the rule that
  // the rest binding comes last depends on.
  std::vector<peg::Pair> items;
  for (peg::Pair p : form->inner()) {
    if (rule_of(p) == R::fill_data_item) items.push_back(p);
  }
  // Two separate rules need two sets: `defined` holds the NFKC form of the names introduced,
  // `read` the source fields as written. `{ a, a as b }` fails on the second `a`, already read; `{
  // a as x, b as x }` fails on the second `x`, already defined.
  std::set<std::string> defined;
  std::set<std::string, std::less<>> read;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].inner().empty()) throw support::InternalFault("fill_data_item without content: " + items[i].dump());
    const peg::Pair item = *items[i].inner().begin();
    auto it = item.inner().begin();
    const auto end = item.inner().end();
    if (rule_of(item) == R::fill_data_field) {
      // Both searches share the iterator, so the second one starts after the first name. `a as b`
      // gives source `a` and target `b`; a plain `a` finds no second name and uses the one token
      // for both.
      auto source_pair = next_inner_pair_with_rule(it, end, R::fill_data_identifier);
      if (!source_pair) throw support::InternalFault("fill_data_field without a name: " + item.dump());
      Token source = map_pair_token(value, lines, *source_pair);
      auto target_pair = next_inner_pair_with_rule(it, end, R::fill_data_identifier);
      Token target = target_pair ? map_pair_token(value, lines, *target_pair) : source;
      if (auto r = check_fill_binding_identifier(source, context); !r.ok()) return parse_fail(std::move(r).error());
      if (auto r = check_fill_binding_identifier(target, context); !r.ok()) return parse_fail(std::move(r).error());
      if (read.count(source.content) != 0) {
        return parse_fail(context.token_error(source, "Cannot read slot-data field '" + source.content +
                                                          "' more than once in a <y-fill> data binding."));
      }
      if (defined.count(nfkc_name(target.content)) != 0) {
        return parse_fail(context.token_error(target, "Cannot define variable '" + target.content + kFillDefinedTwice));
      }
      // Both names are recorded before the next step moves the tokens away.
      read.insert(source.content.str());
      defined.insert(nfkc_name(target.content));
      pattern.fields.push_back(FillDataField{std::move(source), std::move(target)});
    } else if (rule_of(item) == R::fill_data_rest) {
      auto target_pair = next_inner_pair_with_rule(it, end, R::fill_data_identifier);
      if (!target_pair) throw support::InternalFault("fill_data_rest without a name: " + item.dump());
      Token target = map_pair_token(value, lines, *target_pair);
      if (auto r = check_fill_binding_identifier(target, context); !r.ok()) return parse_fail(std::move(r).error());
      // In `{ **rest, a }` the rest item has i = 0 with two items, so 1 != 2 and it is refused.
      // This also rules out a second rest binding, as the first could not be last.
      if (i + 1 != items.size()) {
        return parse_fail(context.token_error(
            target, "The '**rest' binding must be the last item in a <y-fill> data binding."));
      }
      if (defined.count(nfkc_name(target.content)) != 0) {
        return parse_fail(context.token_error(target, "Cannot define variable '" + target.content + kFillDefinedTwice));
      }
      pattern.rest = std::move(target);
    } else {
      throw support::InternalFault("unexpected fill_data_item content: " + item.dump());
    }
  }
  // The rest binding is the last item, so fields first and rest after them is document order. The
  // tokens are copied because the pattern keeps its own.
  for (const FillDataField& field : pattern.fields) introduced.push_back(field.target);
  if (pattern.rest) introduced.push_back(*pattern.rest);
  return std::pair<FillDataPattern, std::vector<Token>>{std::move(pattern), std::move(introduced)};
}

// The directive attributes of a tag, checked and analysed; the names they introduce are written
// to `introduced` (empty before).
ParseResult<Unit> process_directive_attributes(const TokenText& tag, uint32_t tag_start, uint32_t tag_end,
                                               std::vector<HtmlAttr>& attrs, const ParserContext& context,
                                               std::vector<Token>& introduced) {
  const BuiltinName tag_name = builtin_name(tag);
  // Checked before the branches for the single tags, two of which return early, so that y-fill,
  // y-for and the other control-flow tags cannot get past it.
  if (is_control_flow_name(tag_name) || tag_name == BuiltinName::kRaw) {
    for (const HtmlAttr& attr : attrs) {
      if (builtin_name(attr.key.content) == BuiltinName::kBind) {
        return parse_fail(context.token_error(
            attr.token, "'y-bind' is not supported directly on '<" + tag +
                            ">'. Put the spread on an element or component inside it, or write control flow on the "
                            "spread host (for example, '<div y-if=\"...\" y-bind=\"...\">')."));
      }
    }
  }
  if (tag_name == BuiltinName::kFill) {
    // Each holds the attribute's position in the tag and the names it introduces. The position is
    // needed only to put the two in document order at the end.
    std::optional<std::pair<size_t, std::vector<Token>>> data;
    std::optional<std::pair<size_t, std::vector<Token>>> fallback;
    for (size_t i = 0; i < attrs.size(); ++i) {
      HtmlAttr& attr = attrs[i];
      const BuiltinName key = builtin_name(attr.key.content);
      if (key == BuiltinName::kBind) {
        // A spread discards the names found before it, so only `data` and `fallback` attributes
        // written after the last y-bind introduce variables. With `data="a" y-bind="p"
        // fallback="f"` only `f` is introduced. The pattern already stored on the `data` attribute
        // stays there.
        data.reset();
        fallback.reset();
      } else if (key == BuiltinName::kFallback && attr.inner_value) {
        // The whole inner value is taken as the one name introduced; unlike `data`, it is not
        // parsed or checked at this point.
        fallback = std::pair<size_t, std::vector<Token>>{i, {*attr.inner_value}};
      } else if (key == BuiltinName::kData && attr.inner_value) {
        auto binding = parse_fill_binding(*attr.inner_value, context);
        if (!binding.ok()) return parse_fail(std::move(binding).error());
        attr.fill_data_pattern = std::move(binding.value().first);
        data = std::pair<size_t, std::vector<Token>>{i, std::move(binding.value().second)};
      }
    }
    // After the swap `data` simply means the earlier of the two. With fallback at 0 and data at 2,
    // the fallback name comes first in `introduced`.
    if (data && fallback && fallback->first < data->first) std::swap(data, fallback);
    if (data) introduced.insert(introduced.end(), data->second.begin(), data->second.end());
    if (fallback) introduced.insert(introduced.end(), fallback->second.begin(), fallback->second.end());
    return Unit{};
  }
  if (tag_name == BuiltinName::kFor) {
    // Only the first `each` is read. A missing one is reported over the whole tag, as there is no
    // attribute to point at; one without a value is reported on the attribute.
    HtmlAttr* each = nullptr;
    for (HtmlAttr& attr : attrs) {
      if (builtin_name(attr.key.content) == BuiltinName::kEach) {
        each = &attr;
        break;
      }
    }
    if (each == nullptr) {
      return parse_fail(context.root_error(tag_start, tag_end, "Tag '<y-for>' must have an 'each' attribute."));
    }
    if (!each->inner_value) {
      return parse_fail(context.token_error(each->token, "Tag '<y-for>' attribute 'each' must have a value."));
    }
    auto clause = parse_loop_clause(*each->inner_value, context);
    if (!clause.ok()) return parse_fail(std::move(clause).error());
    // The attribute was classed as static by parse_html_attributes, so its kind and variables are
    // set here for the first time.
    each->kind = HtmlAttrKind::Expression;
    each->used_variables = std::move(clause.value().second);
    introduced = std::move(clause.value().first);
    return Unit{};
  }
  // Only a y-for and, on a conditional tag, a cond attribute are read here; the key is tested before
  // the value, which is all that the other attributes would cost.
  const bool conditional_tag = tag_name == BuiltinName::kIf || tag_name == BuiltinName::kElif;
  for (HtmlAttr& attr : attrs) {
    const BuiltinName key = builtin_name(attr.key.content);
    if (key != BuiltinName::kFor && !(key == BuiltinName::kCond && conditional_tag)) continue;
    // An absent or blank value is passed over without an error, and the attribute keeps what
    // parse_html_attributes gave it.
    if (!attr.inner_value || is_blank(attr.inner_value->content)) continue;
    if (key == BuiltinName::kFor) {
      auto clause = parse_loop_clause(*attr.inner_value, context);
      if (!clause.ok()) return parse_fail(std::move(clause).error());
      // Replaces the variables found when parse_html_attributes read the same value as a plain
      // expression; the clause analysis knows which names are loop targets and which are read. The
      // comments collected by that first reading are left in place.
      attr.used_variables = std::move(clause.value().second);
      attr.kind = HtmlAttrKind::Expression;
      introduced = std::move(clause.value().first);
    } else {
      // `cond` is not a y- attribute and so has had no analysis yet; this call is the one that
      // fills its variables and comments.
      attr.used_variables.clear();
      if (auto r = parse_embedded_expression_into(*attr.inner_value, std::nullopt, context, attr.used_variables,
                                                  attr.comments);
          !r.ok()) {
        return parse_fail(std::move(r).error());
      }
      attr.kind = HtmlAttrKind::Expression;
    }
  }
  return Unit{};
}

}  // namespace

// The order of the steps matters: the tag's token comes first because the name and attribute
// tokens are counted from it, the attributes next, then the directive rules that rework them, and
// last the foreign span check over the finished tag. `introduced` and `slots` are expected empty,
// and on failure the records may be half filled.
ParseResult<Unit> parse_start_tag_into(const peg::Pair& pair, bool self_closing, const ParserContext& context,
                                       HtmlStartTag& tag, std::vector<Token>& introduced,
                                       std::vector<StaticNamedSlot>& slots) {
  tag.token = context.token_from_pair(pair);
  tag.is_self_closing = self_closing;
  // The comments first, then the kept pairs: the name and the attributes after it.
  const peg::Pairs inner = pair.inner();
  std::vector<Comment> comments;
  // This walk collects only comments, hence the callback that does nothing. The kept pairs are
  // read by the iterator below, which parse_html_attributes takes over and which skips spacing by
  // itself.
  if (auto r = split_template_comments(inner, context, comments, [](const peg::Pair&) {}); !r.ok()) {
    return parse_fail(std::move(r).error());
  }
  tag.comments = std::move(comments);
  auto kept = inner.begin();
  while (kept != inner.end() && is_split_away(*kept)) ++kept;
  if (kept == inner.end()) {
    return parse_fail(context.pair_error(pair, self_closing ? "html_self_closing_tag should contain html_tag_name"
                                                            : "html_start_tag should contain html_tag_name"));
  }
  const peg::Pair name = *kept++;
  // The raw, script, style, textarea and title names are refused on a self-closing tag, though an
  // opening tag may have them.
  if (self_closing) {
    if (!has_rule(name, R::html_tag_name)) {
      return parse_fail(expect_rule(context.grammar_text, name, R::html_tag_name).error());
    }
  } else if (!has_one_of_rules(name, kTagNameRules)) {
    return parse_fail(expect_one_of_rules(context.grammar_text, name, kTagNameRules).error());
  }
  tag.name = token_within(tag.token, name, context);
  if (auto r = check_reserved_name(name, tag.name, context); !r.ok()) return parse_fail(std::move(r).error());
  if (auto r = parse_html_attributes(kept, inner.end(), context, AttributesOut{tag.attrs, slots}); !r.ok()) return r;
  // Runs after parse_html_attributes because it searches the finished list by key and overrides
  // some of the kinds and variables set there.
  if (auto r = process_directive_attributes(tag.name.content, tag.token.start_index, tag.token.end_index, tag.attrs,
                                             context, introduced);
      !r.ok()) {
    return r;
  }
  if (context.foreign_spans->empty()) return Unit{};  // without spans the tag owns no foreign parts
  auto parts = check_foreign_tag_positions(tag.token.start_index, tag.token.end_index, tag.name, tag.attrs,
                                           self_closing, context);
  if (!parts.ok()) return parse_fail(std::move(parts).error());
  tag.foreign_parts = std::move(parts).value();
  return Unit{};
}

// The form for callers without a record to fill: it gathers the tag, its variables and its slots
// in one result, and is for opening tags only.
ParseResult<ParsedStartTag> parse_html_start_tag(const peg::Pair& pair, const ParserContext& context) {
  ParsedStartTag out;
  if (auto r = parse_start_tag_into(pair, false, context, out.start_tag, out.introduced_variables, out.attribute_slots);
      !r.ok()) {
    return parse_fail(std::move(r).error());
  }
  return out;
}

ParseResult<HtmlEndTag> parse_html_end_tag(const peg::Pair& pair, const ParserContext& context) {
  HtmlEndTag tag;
  if (auto r = parse_end_tag_into(pair, context, tag); !r.ok()) return parse_fail(std::move(r).error());
  return tag;
}

ParseResult<Unit> parse_end_tag_into(const peg::Pair& pair, const ParserContext& context, HtmlEndTag& tag) {
  tag.token = context.token_from_pair(pair);
  // The name and the first pair after it (which is refused): the split keeps no spacing.
  std::optional<peg::Pair> name;
  // Only the first surplus pair is remembered, since one is enough for the error and gives it its
  // position.
  std::optional<peg::Pair> extra;
  if (auto r = split_template_comments(pair.inner(), context, tag.comments,
                                       [&](const peg::Pair& kept) {
                                         if (!name) {
                                           name = kept;
                                         } else if (!extra) {
                                           extra = kept;
                                         }
                                       });
      !r.ok()) {
    return parse_fail(std::move(r).error());
  }
  // The checks on the name come before the one on surplus pairs, so a tag with both problems is
  // reported for its name.
  if (!name) return parse_fail(context.pair_error(pair, std::string(pair.rule_name()) + " should contain tag name"));
  if (!has_one_of_rules(*name, kTagNameRules)) {
    return parse_fail(expect_one_of_rules(context.grammar_text, *name, kTagNameRules).error());
  }
  tag.name = token_within(tag.token, *name, context);
  if (auto r = check_reserved_name(*name, tag.name, context); !r.ok()) return parse_fail(std::move(r).error());
  if (extra) {
    return parse_fail(context.pair_error(*extra, std::string(pair.rule_name()) + " must not contain any attributes"));
  }
  return Unit{};
}

// Lets the Python parser decide instead of testing characters: the text must be an expression that
// reads exactly one variable, and that variable must span all of it. `x` passes with range 0..1;
// `a.b` fails because the variable `a` ends at 1 while the text has 3 bytes; surrounding spaces,
// comments and assignments fail too.
ParseResult<Unit> check_fill_binding_identifier(const Token& token, const ParserContext& context) {
  auto parsed = python_language().parse_expression(token.content);
  bool valid = false;
  if (parsed.ok()) {
    const ParsedHostExpression& p = parsed.value();
    valid = p.used_variables.size() == 1 && p.assigned_names.empty() && p.comments.empty() &&
            p.used_variables[0].content == token.content && p.used_variables[0].start_index == 0 &&
            p.used_variables[0].end_index == token.content.size();
  }
  if (valid) return Unit{};
  return parse_fail(context.token_error(
      token, "<y-fill> data bindings require valid Python identifiers, got " + quoted_text(token.content) + "."));
}

}  // namespace yelmo::template_parser
