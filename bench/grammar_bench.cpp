// Times template_grammar_parse over template files: for each file named on the command line,
// matches it from `template` repeatedly for at least the given number of seconds and prints one
// line "path bytes best_seconds median_seconds pairs" (times per match; pairs is 0 for a failed
// match). A path written with a leading "!" must fail to match; any other must match. Exits
// non-zero when a file does otherwise.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "template_parser/grammar/template_grammar.h"

namespace {

size_t count_pairs(yelmo::peg::Pairs pairs) {
  size_t count = 0;
  for (yelmo::peg::Pair pair : pairs) count += 1 + count_pairs(pair.inner());
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: grammar_bench SECONDS FILE...\n");
    return 2;
  }
  const double budget = std::atof(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const bool must_fail = argv[i][0] == '!';
    const char* path = argv[i] + (must_fail ? 1 : 0);
    std::ifstream file(path, std::ios::binary);
    std::stringstream buffer;
    buffer << file.rdbuf();
    const std::string input = buffer.str();
    using Clock = std::chrono::steady_clock;
    std::vector<double> times;
    size_t pairs = 0;
    const auto started = Clock::now();
    do {
      const auto t0 = Clock::now();
      auto result =
          yelmo::template_parser::template_grammar_parse(yelmo::template_parser::TemplateRule::template_, input);
      const auto t1 = Clock::now();
      if (result.ok() == must_fail) {
        std::fprintf(stderr, "%s: %s\n", path, result.ok() ? "matched" : result.error().text().c_str());
        return 1;
      }
      if (times.empty() && result.ok()) pairs = count_pairs(result->pairs());
      times.push_back(std::chrono::duration<double>(t1 - t0).count());
    } while (std::chrono::duration<double>(Clock::now() - started).count() < budget || times.size() < 3);
    std::sort(times.begin(), times.end());
    std::printf("%s %zu %.9f %.9f %zu\n", path, input.size(), times.front(), times[times.size() / 2], pairs);
  }
  return 0;
}
