// Differential checker: parses every corpus entry with our parser and compares the positioned dump
// with the interpreter's (written by corpus.py); then checks that every text of the refusal file
// is refused. Prints a summary line per file and the first mismatches; exits 1 on any disagreement.
#include <cstdio>
#include <string>
#include <vector>

#include "python_syntax/builders.h"
#include "python_syntax/code_generator.h"
#include "python_syntax/dump.h"
#include "python_syntax/parser.h"
#include "support/utf8.h"
#include "tests/python_syntax/corpus_reader.h"

using namespace yelmo::python_syntax;

namespace {

// Our token stream in the form of corpus.py's token_dump: the interpreter's exact token names,
// without the literal pieces of f-strings and t-strings and the tokens at the very end.
std::string token_dump(const std::string& source, const std::vector<Token>& tokens) {
  // Indexed by the numeric value of the token kind, so the order must follow that enum exactly; a
  // kind added or moved there needs the same change here. Several kinds share a name because the
  // interpreter reports keywords as NAME and has a single NUMBER type.
  static const char* const kNames[] = {
      "COMMENT", "NEWLINE", "NL", "INDENT", "DEDENT", "ENDMARKER", "NAME", "NUMBER", "NUMBER", "NUMBER", "STRING",
      "FSTRING_START", "FSTRING_MIDDLE", "FSTRING_END", "TSTRING_START", "TSTRING_MIDDLE", "TSTRING_END",
      "NAME", "NAME", "NAME", "NAME", "NAME", "NAME", "NAME", "NAME", "NAME", "NAME", "NAME", "NAME", "NAME", "NAME",
      "NAME", "NAME", "NAME", "LPAR", "RPAR", "LSQB", "RSQB", "LBRACE", "RBRACE", "COLON", "COMMA", "SEMI", "PLUS",
      "MINUS", "STAR", "SLASH", "VBAR", "AMPER", "LESS", "GREATER", "EQUAL", "DOT", "PERCENT", "EQEQUAL",
      "NOTEQUAL", "LESSEQUAL", "GREATEREQUAL", "TILDE", "CIRCUMFLEX", "LEFTSHIFT", "RIGHTSHIFT", "DOUBLESTAR",
      "PLUSEQUAL", "MINEQUAL", "STAREQUAL", "SLASHEQUAL", "PERCENTEQUAL", "AMPEREQUAL", "VBAREQUAL",
      "CIRCUMFLEXEQUAL", "LEFTSHIFTEQUAL", "RIGHTSHIFTEQUAL", "DOUBLESTAREQUAL", "DOUBLESLASH",
      "DOUBLESLASHEQUAL", "AT", "ATEQUAL", "RARROW", "ELLIPSIS", "COLONEQUAL", "EXCLAMATION",
  };
  std::string out;
  for (const Token& token : tokens) {
    std::string name = kNames[static_cast<size_t>(token.kind)];
    if (name == "FSTRING_MIDDLE" || name == "TSTRING_MIDDLE" || name == "ENDMARKER") continue;
    // Tokens of these kinds that start at or after the end of the source stand for no text in it.
    // For "a" of size 1, a NEWLINE at 1 is dropped, while one inside the source is kept.
    if ((name == "NEWLINE" || name == "NL" || name == "DEDENT") && token.start >= source.size()) continue;
    if (!out.empty()) out += ' ';
    // Offsets count from the start of the source, not by line: "a+b" gives "NAME@0:1 PLUS@1:2
    // NAME@2:3". The format must match the dump file character for character.
    out += name + "@" + std::to_string(token.start) + ":" + std::to_string(token.end);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Five files plus the program name. Exit code 2 means the check could not run, which keeps it
  // apart from 1 for a disagreement.
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s CORPUS REFUSALS MUTATIONS SURROUNDINGS TOKENS\n", argv[0]);
    return 2;
  }
  std::vector<corpus::Entry> entries;
  std::vector<corpus::Entry> refusals;
  std::vector<corpus::Entry> mutations;
  std::vector<corpus::Entry> surroundings;
  std::vector<corpus::Entry> token_streams;
  if (!corpus::read_corpus(argv[1], entries) || !corpus::read_corpus(argv[2], refusals) ||
      !corpus::read_corpus(argv[3], mutations) || !corpus::read_corpus(argv[4], surroundings) ||
      !corpus::read_corpus(argv[5], token_streams)) {
    std::fprintf(stderr, "cannot read the corpus files\n");
    return 2;
  }
  size_t matched = 0;
  // Shared by the mismatch and generator reports, so at most 25 of both together are printed.
  size_t shown = 0;
  size_t regenerated = 0;
  size_t copied = 0;
  size_t bad_ranges = 0;
  for (const corpus::Entry& entry : entries) {
    auto parsed = parse_expression(entry.source);
    // A refusal becomes text as well, so one string comparison covers both outcomes.
    std::string ours = parsed.ok() ? dump_expression(*parsed->body(), DumpOptions{true})
                                   : "ERROR " + parsed.error().display();
    if (ours == entry.dump) {
      ++matched;
    } else if (shown++ < 25) {
      std::printf("MISMATCH source: %s\n  expected: %s\n  ours:     %s\n", entry.source.c_str(), entry.dump.c_str(),
                  ours.c_str());
    }
    // Without a tree there is nothing to regenerate or copy. The final verdict needs as many
    // regenerated trees as matches, so each corpus entry has to parse.
    if (!parsed.ok()) continue;
    // The generator's output must read back as the same tree; a deep copy must compare equal.
    std::string fingerprint = expression_fingerprint(*parsed->body());
    std::string generated = generate_expression(*parsed->body(), parsed->source());
    auto reparsed = parse_expression(generated);
    // Fingerprints leave positions out, which matters because the generated text may be spaced
    // differently from the source.
    if (reparsed.ok() && expression_fingerprint(*reparsed->body()) == fingerprint) {
      ++regenerated;
    } else if (shown++ < 25) {
      std::printf("GENERATOR source: %s\n  generated: %s\n", entry.source.c_str(), generated.c_str());
    }
    // The copy's nodes live in this arena, so it must outlast the comparison below; a fresh one
    // per entry frees them at the end of each round.
    Arena arena;
    // This count has no summary line of its own and is weighed only in the exit code.
    if (equal_ignoring_positions(*deep_copy(arena, *parsed->body()), *parsed->body())) ++copied;
    // Broken texts must fail cleanly (the sanitizer build catches any fault here).
    for (size_t cut : {entry.source.size() / 2, entry.source.size() - 1}) {
      while (!yelmo::support::is_char_boundary(entry.source, cut)) --cut;  // inputs are valid UTF-8
      std::string_view text = std::string_view(entry.source).substr(0, cut);
      auto broken = parse_expression(text);
      // A shortened text can still be a valid expression: "a+b" cut at 1 leaves "a". Only failures
      // have a range to check.
      if (broken.ok()) continue;
      const SyntaxError& error = broken.error();
      // An error range must satisfy start <= end <= text size, with both ends on character
      // boundaries, so that callers can slice the text with it.
      if (error.end < error.start || error.end > text.size() || !yelmo::support::is_char_boundary(text, error.start) ||
          !yelmo::support::is_char_boundary(text, error.end)) {
        // The counter goes on rising after the tenth report, so the total stays right while the
        // output stays short.
        if (bad_ranges++ < 10) std::printf("BAD RANGE %s in: %.*s\n", error.display().c_str(), int(text.size()), text.data());
      }
    }
  }
  size_t refused = 0;
  for (const corpus::Entry& entry : refusals) {
    auto parsed = parse_expression(entry.source);
    // Only the fact of refusal counts here; neither the message nor the range is compared.
    if (!parsed.ok()) {
      ++refused;
    } else {
      std::printf("ACCEPTED but must refuse: %s\n", entry.source.c_str());
    }
  }
  // Edited texts: the interpreter's verdict is either a dump or "REFUSED"; ours must agree.
  size_t agreed = 0;
  // One limit of 40 reports for the edited, surrounded and token sections together, so many
  // failures in an earlier section can silence the later ones. The counts are not affected.
  size_t shown_mutations = 0;
  for (const corpus::Entry& entry : mutations) {
    auto parsed = parse_expression(entry.source);
    // The reason for a refusal is left out of the compared text, as the interpreter's messages
    // need not match ours; it appears only in the report.
    std::string ours = parsed.ok() ? dump_expression(*parsed->body(), DumpOptions{true}) : "REFUSED";
    if (ours == entry.dump) {
      ++agreed;
    } else if (shown_mutations++ < 40) {
      std::printf("MUTATION source: %s\n  interpreter: %s\n  ours:        %s\n", entry.source.c_str(),
                  entry.dump.substr(0, 300).c_str(),
                  parsed.ok() ? ours.substr(0, 300).c_str() : parsed.error().display().c_str());
    }
  }
  // Texts with CR LF line breaks and comments around them: position-free trees must agree.
  size_t surrounded = 0;
  for (const corpus::Entry& entry : surroundings) {
    auto parsed = parse_expression(entry.source);
    // Fingerprints replace positioned dumps here, so only the shape and content of the trees are
    // compared.
    std::string ours = parsed.ok() ? expression_fingerprint(*parsed->body()) : "REFUSED";
    if (ours == entry.dump) {
      ++surrounded;
    } else if (shown_mutations++ < 40) {
      std::printf("SURROUNDED source: %s\n  interpreter: %s\n  ours:        %s\n", entry.source.c_str(),
                  entry.dump.substr(0, 300).c_str(),
                  parsed.ok() ? ours.substr(0, 300).c_str() : parsed.error().display().c_str());
    }
  }
  // Token streams against the interpreter's tokenize module.
  size_t same_tokens = 0;
  for (const corpus::Entry& entry : token_streams) {
    auto parsed = parse_expression(entry.source);
    // The tokens come from a successful parse, so a text that fails to parse counts as refused
    // even if it could be split into tokens.
    std::string ours = parsed.ok() ? token_dump(entry.source, parsed->tokens()) : "REFUSED";
    if (ours == entry.dump) {
      ++same_tokens;
    } else if (shown_mutations++ < 40) {
      std::printf("TOKENS source: %s\n  interpreter: %s\n  ours:        %s\n", entry.source.c_str(),
                  entry.dump.substr(0, 400).c_str(), ours.substr(0, 400).c_str());
    }
  }
  std::printf("python_syntax corpus: %zu expressions, %zu match the interpreter's ast\n", entries.size(), matched);
  // The total given is the number of matches, the same figure the verdict compares with.
  std::printf("python_syntax generator: %zu of %zu expressions read back as the same tree\n", regenerated, matched);
  if (bad_ranges != 0) std::printf("python_syntax: %zu error ranges off character boundaries\n", bad_ranges);
  std::printf("python_syntax refusals: %zu texts, %zu refused\n", refusals.size(), refused);
  std::printf("python_syntax edited texts: %zu, %zu verdicts agree with the interpreter's\n", mutations.size(), agreed);
  std::printf("python_syntax CR LF texts with comments around: %zu, %zu trees agree\n", surroundings.size(),
              surrounded);
  std::printf("python_syntax token streams: %zu, %zu agree with the interpreter's tokenize\n", token_streams.size(),
              same_tokens);
  // Each section must agree in full. Regenerated and copied are held against matched, which itself
  // must equal the number of entries, so one failed entry in any step turns the exit code to 1.
  bool ok = same_tokens == token_streams.size() && surrounded == surroundings.size() && agreed == mutations.size() && matched == entries.size() && regenerated == matched && copied == matched && bad_ranges == 0 &&
            refused == refusals.size();
  return ok ? 0 : 1;
}
