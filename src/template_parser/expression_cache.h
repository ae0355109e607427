// ExpressionCache: the host-language analyses of one parse, kept by the exact text analysed. A
// template repeats its expressions ("row.name", a formatting call, a loop over the same list) many
// times; each text is analysed once and every later occurrence takes the kept result, whose
// positions are relative to the text and are rebased onto the occurrence by the caller.
//
// Only successes are kept: a text that fails is analysed again at each occurrence, which reports
// its own error. A success stands on any stack at least as deep as the one it ran on (only the
// depth errors depend on the stack left), so a kept result serves a later occurrence only when at
// least as much stack is left there; otherwise the text is analysed again. A parse runs on one
// thread, so the stack left is told by the frame address alone. Bounded: texts longer
// than kMaxTextBytes, and new texts once the kept ones take kMaxBytes, are analysed every time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "support/hash_key.h"
#include "support/result.h"
#include "template_parser/lang/template_language.h"

namespace yelmo::template_parser {

struct ParserContext;

class ExpressionCache {
 public:
  static constexpr size_t kMaxTextBytes = 1024;
  static constexpr size_t kMaxBytes = 2 * 1024 * 1024;

  // `stable`: bytes that outlive the cache (the parse's root source). A kept text that lies in
  // them is keyed by a view of them; any other is copied into the cache first.
  explicit ExpressionCache(std::string_view stable = {}) : stable_(stable) {}

  // The analysis of `text` as an expression (TemplateLanguage::parse_expression). The pointer is
  // valid until the next call on this cache.
  support::Result<const ParsedHostExpression*, std::string> expression(const TemplateLanguage& language,
                                                                       std::string_view text);
  // The analysis of `text` as a loop clause (TemplateLanguage::extract_loop_variables), likewise.
  support::Result<const LoopSpecification*, std::string> loop(const TemplateLanguage& language, std::string_view text);

 private:
  template <typename T>
  struct Entry {
    T result;
    uintptr_t frame;  // where the analysis started: a frame at or above it has as much stack left
  };
  // Eight bytes a step: each lookup hashes its text, and the texts are short. Keyed with the
  // thread's random key, so that the template's author cannot pick texts that share a bucket.
  struct TextHash {
    using is_transparent = void;
    uint64_t key = 0;
    size_t operator()(std::string_view text) const noexcept;
  };
  template <typename T>
  struct Table {
    std::unordered_map<std::string_view, Entry<T>, TextHash> entries{0, TextHash{support::thread_hash_key()}};
    T fresh;  // the last result that was not kept
  };

  // Out of line, so that its own frame, the one each analysis of a table starts from, is the one
  // whose address it compares (inlined into different callers, it would compare theirs).
  template <typename T, typename Analyse>
  [[gnu::noinline]] support::Result<const T*, std::string> find_or_analyse(Table<T>& table, std::string_view text,
                                                                           Analyse&& analyse);

  // `text` itself when it lies in the stable bytes, else a view of a copy the cache keeps.
  std::string_view stable_key(std::string_view text);

  std::string_view stable_;
  std::deque<std::string> copies_;  // the keys that lie outside the stable bytes
  Table<ParsedHostExpression> expressions_;
  Table<LoopSpecification> loops_;
  size_t bytes_ = 0;  // what the kept entries of both tables take, about
};

// TemplateLanguage::parse_expression of the context's back-end, through the context's cache (every
// context made by ParserContext::create has one). The pointer is valid until the next analysis.
support::Result<const ParsedHostExpression*, std::string> analyse_host_expression(const ParserContext& context,
                                                                                  std::string_view text);
// TemplateLanguage::extract_loop_variables of the context's back-end, through the context's cache.
// The pointer is valid until the next analysis.
support::Result<const LoopSpecification*, std::string> analyse_loop_clause(const ParserContext& context,
                                                                           std::string_view each);

}  // namespace yelmo::template_parser
