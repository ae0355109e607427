// The template grammar's entry: match a text from a start rule, giving the token pairs of the
// match or a grammar error. The template parser asks for `template` (a whole template, or an
// attribute value that holds markup) and `fill_data_pattern` (a fill tag's data binding).
#pragma once

#include <string_view>

#include "peg/grammar_error.h"
#include "peg/pairs.h"
#include "support/result.h"
#include "template_parser/grammar/template_rule.h"

namespace yelmo::template_parser {

// Matches `input` (UTF-8) from `rule`, which must be a start rule: `template_` through
// `fill_data_pattern` (numbers 1 to 64); another rule is a caller bug (InternalFault).
// On success the Match owns the token queue and views `input`, which the caller keeps alive;
// its pairs' rule ids are TemplateRule values (`pair.rule<TemplateRule>()`). On failure the error
// is located at one byte position of `input`: a parsing error with its expected and unexpected
// rules, or the custom error "call limit reached" when the input nests deeper than the matcher's
// bound. Never throws for bad input.
//
// `pairs` chooses the pairs of the match. kAll keeps every pair. kForParser, which the template
// parser asks for, leaves out the pairs it never reads: those of the units of an expression's
// Python source (python_comment, the four string rules and python_other_char), as it takes the
// source of a python_expr whole; the wrappers template_element and html_tag, whose one inner pair
// takes their place; and spacing and spacing_with_whitespace, whose template comments stand
// among the tag's other pairs instead. The outcome and the error are the same either way.
enum class GrammarPairs { kAll, kForParser };
support::Result<peg::Match, peg::GrammarError> template_grammar_parse(TemplateRule rule, std::string_view input,
                                                                      GrammarPairs pairs = GrammarPairs::kAll);

}  // namespace yelmo::template_parser
