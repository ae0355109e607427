// The differential check of safe_eval's direct printing: for every text of the given corpus files
// (tests/python_syntax/corpus_reader.h), safe_eval_source (printed while walking the parse, or
// handed to the rewrite) must give the same text, or the same message, as safe_eval_transform
// followed by the code generator. Prints one figure line per file and the first disagreements;
// exits 1 on any.
#include <cstdio>
#include <string>
#include <vector>

#include "python_safe_eval/safe_eval.h"
#include "python_syntax/code_generator.h"
#include "tests/python_syntax/corpus_reader.h"

namespace {

using namespace yelmo;

// The outcome of one path: the text, or the message prefixed so that neither reads as the other.
std::string through_transform(std::string_view source) {
  auto output = python_safe_eval::safe_eval_transform(source);
  if (!output.ok()) return "error: " + output.error();
  return "text: " + python_syntax::generate_expression(output.value().expression(), output.value().parsed.source());
}

std::string through_source(std::string_view source, bool& direct) {
  std::string out;
  auto done = python_safe_eval::safe_eval_source(source, out, &direct);
  if (!done.ok()) return "error: " + done.error();
  return "text: " + out;
}

}  // namespace

int main(int argc, char** argv) {
  int disagreements = 0;
  for (int i = 1; i < argc; ++i) {
    std::vector<python_syntax::corpus::Entry> entries;
    if (!python_syntax::corpus::read_corpus(argv[i], entries)) {
      std::printf("cannot read %s\n", argv[i]);
      return 2;
    }
    size_t direct_count = 0;
    size_t texts = 0;
    size_t file_disagreements = 0;
    for (const auto& entry : entries) {
      bool direct = false;
      std::string ours = through_source(entry.source, direct);
      std::string expected = through_transform(entry.source);
      direct_count += direct ? 1 : 0;
      texts += ours.starts_with("text: ") ? 1 : 0;
      if (ours != expected) {
        ++file_disagreements;
        if (++disagreements <= 20) {
          std::printf("disagreement on %s\n  direct:    %s\n  transform: %s\n", entry.source.c_str(), ours.c_str(),
                      expected.c_str());
        }
      }
    }
    std::printf("safe_eval direct printing: %s: %zu texts, %zu rewritten, %zu printed directly, %zu disagree\n",
                argv[i], entries.size(), texts, direct_count, file_disagreements);
  }
  return disagreements == 0 ? 0 : 1;
}
