// Parse throughput of our Python expression parser over the differential corpus; driven by
// bench/python_syntax.py, which times the interpreter's ast.parse on the same texts.
// Prints "entries=N bytes=B seconds=S" for the best of ROUNDS rounds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "python_syntax/parser.h"
#include "tests/python_syntax/corpus_reader.h"

using namespace yelmo::python_syntax;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CORPUS ROUNDS\n", argv[0]);
    return 2;
  }
  std::vector<corpus::Entry> entries;
  if (!corpus::read_corpus(argv[1], entries)) return 2;
  int rounds = std::atoi(argv[2]);
  size_t bytes = 0;
  for (const auto& entry : entries) bytes += entry.source.size();
  double best = 1e30;
  size_t failures = 0;
  for (int round = 0; round < rounds; ++round) {
    failures = 0;
    auto start = std::chrono::steady_clock::now();
    for (const auto& entry : entries) {
      auto parsed = parse_expression(entry.source);
      if (!parsed.ok()) ++failures;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best) best = seconds;
  }
  std::printf("entries=%zu bytes=%zu seconds=%.6f failures=%zu\n", entries.size(), bytes, best, failures);
  return 0;
}
