// Helpers of the grammar tests: run a rule and print its pair tree or its error compactly.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "template_parser/grammar/template_grammar.h"

namespace yelmo::template_parser::testing {

// The dump of the match, or "error@POS: MESSAGE" for a failure.
inline std::string match_dump(TemplateRule rule, std::string_view input) {
  auto result = template_grammar_parse(rule, input);
  if (!result) {
    const peg::GrammarError& error = result.error();
    return "error@" + std::to_string(error.start()) + ": " + error.message();
  }
  return result->dump();
}

// For a whole template: the dump of each element's one inner pair, joined by " | " (the
// template, template_element and EOI layers are checked and left out), or the error as above.
inline std::string elements_dump(std::string_view input) {
  auto result = template_grammar_parse(TemplateRule::template_, input);
  if (!result) {
    const peg::GrammarError& error = result.error();
    return "error@" + std::to_string(error.start()) + ": " + error.message();
  }
  std::string out;
  for (peg::Pair top : result->pairs()) {
    if (top.rule<TemplateRule>() != TemplateRule::template_) return "unexpected top pair " + top.dump();
    for (peg::Pair child : top.inner()) {
      if (child.rule<TemplateRule>() == TemplateRule::EOI) {
        if (child.start() != input.size() || child.end() != input.size()) return "misplaced EOI " + child.dump();
        continue;
      }
      if (child.rule<TemplateRule>() != TemplateRule::template_element || child.inner().size() != 1) {
        return "malformed element " + child.dump();
      }
      if (!out.empty()) out += " | ";
      out += (*child.inner().begin()).dump();
    }
  }
  return out;
}

// An input and the dump (or error line) it must give.
struct DumpCase {
  std::string_view input;
  std::string_view dump;
};

// Checks every case through `dump_of` (elements_dump, or a lambda over match_dump).
template <typename DumpOf>
void expect_dumps(DumpOf dump_of, std::initializer_list<DumpCase> cases) {
  for (const DumpCase& c : cases) EXPECT_EQ(dump_of(c.input), c.dump) << "input: " << c.input;
}

}  // namespace yelmo::template_parser::testing
