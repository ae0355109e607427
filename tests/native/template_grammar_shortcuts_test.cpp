// The grammar's fast paths (rules skipped by their first byte, scans to the next byte where a
// stop can begin, remembered scans) must change nothing: random texts of template-significant
// fragments match to the same pairs, or fail with the same error, with the fast paths on and off.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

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

// The fast paths that skip a rule call, or make one depth check for a run of calls, must stop at
// the call-depth bound where the plain calls do: brace groups nested to just around the bound,
// with each kind of expression unit at the innermost level, at the top and inside the containers
// (which start the expression one level deeper).
TEST(TemplateGrammarShortcuts, StopAtTheCallLimitWhereThePlainRulesDo) {
  static constexpr std::string_view kInnermost[] = {
      "a b", "'x\\'y'", "\"x\\\"", "\"\"\"t\"\"\"", "'''t'''", "#c\n", "'", "\\",
      "{",   "}",       "",        "\u00e9",        "\"\\",    "x\xe2"};
  static constexpr std::pair<std::string_view, std::string_view> kFrames[] = {
      {"", ""}, {"<script>", "</script>"}, {"<title>", "</title>"}};
  int limits = 0;
  for (const auto& [open, close] : kFrames) {
    for (size_t depth = 492; depth <= 502; ++depth) {
      for (std::string_view innermost : kInnermost) {
        for (bool closed : {true, false}) {
          std::string input = std::string(open) + "{{ " + std::string(depth, '{') + std::string(innermost) +
                              (closed ? std::string(depth, '}') : "") + " }}" + std::string(close);
          std::string fast = outcome(rules::template_, input, true);
          limits += fast.find("call limit reached") != std::string::npos ? 1 : 0;
          EXPECT_EQ(fast, outcome(rules::template_, input, false)) << "input: " << input.substr(0, 40) << "...";
        }
      }
    }
  }
  EXPECT_GT(limits, 0);  // the bound lies inside the range of depths
}

// Runs of one-character units and quoted strings in expressions are stepped character by
// character, so a truncated multi-byte sequence that swallows a stop byte is taken as the plain
// rules take it.
TEST(TemplateGrammarShortcuts, TakeMalformedSequencesAsThePlainRulesDo) {
  static constexpr std::string_view kInputs[] = {"{{ a\xe2}} }}",    "{{ a\xf0}}} }}", "{{ 'a\xe2' }}",
                                                 "{{ \"\\\xe2\" }}", "{{ x\xc3",       "{{ a\xe2{ }} }}"};
  for (std::string_view input : kInputs) {
    EXPECT_EQ(outcome(rules::template_, input, true), outcome(rules::template_, input, false)) << "input: " << input;
  }
}

}  // namespace
}  // namespace yelmo::template_parser
