// The grammar's fast paths (rules skipped by their first byte, scans to the next byte where a
// stop can begin, remembered scans) must change nothing: random texts of template-significant
// fragments match to the same pairs, or fail with the same error, with the fast paths on and off.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "peg/run.h"
#include "template_parser/grammar/rules.h"

namespace yelmo::template_parser {
namespace {

std::string outcome(peg::RuleFn start, std::string_view input, bool shortcuts) {
  auto result = peg::run_grammar(start, input, rules::WHITESPACE, kTemplateRuleNames, shortcuts);
  if (!result) return "error@" + std::to_string(result.error().start()) + "\n" + result.error().text();
  return result->dump();
}

TEST(TemplateGrammarShortcuts, ChangeNoOutcome) {
  static constexpr std::string_view kFragments[] = {
      "<",        ">",     "/",        "/>",        "</",      "div",      "a",      "x",  "script", "STYLE",  "title",
      "textarea", "y-raw", "<script>", "</script>", "<y-raw>", "</y-raw>", "{{",     "}}", "{#",     "#}",     "{",
      "}",        " ",     "  ",       "\n",        "\r\n",    "\t",       "=",      "\"", "'",      "'''",    "\"\"\"",
      "\\",       "#",     "#y-",      "<!--",      "-->",     "<!",       "<?",     "?",  "!",      "\u00e9", "\u540d",
      "**",       ",",     "as",       "_",         "1",       "-",        "class=", ":"};
  constexpr peg::RuleFn kStarts[] = {rules::template_, rules::fill_data_pattern, rules::html_tag,
                                     rules::template_expression, rules::html_attribute};
  std::mt19937 random(12345);
  std::uniform_int_distribution<size_t> pick(0, std::size(kFragments) - 1);
  std::uniform_int_distribution<int> length(0, 40);
  int failures = 0;
  for (int round = 0; round < 20000 && failures < 5; ++round) {
    std::string input;
    for (int n = length(random); n > 0; --n) input += kFragments[pick(random)];
    for (peg::RuleFn start : kStarts) {
      std::string fast = outcome(start, input, true);
      std::string plain = outcome(start, input, false);
      if (fast != plain) {
        ++failures;
        ADD_FAILURE() << "input: " << input << "\nfast: " << fast << "\nplain: " << plain;
      }
    }
  }
}

}  // namespace
}  // namespace yelmo::template_parser
