// Free identifiers of one Alpine.js expression or statement, with their byte ranges in the text as
// authored. The text is wrapped in an async function and analysed as a module, so strict-mode
// rules apply and 'await' is allowed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace yelmo::template_parser {

enum class BrowserMode { Expression, Statement };

struct BrowserReference {
  std::string name;
  uint32_t start;
  uint32_t end;
};

struct BrowserAnalysis {
  bool ok = false;
  std::vector<BrowserReference> refs;  // sorted by start, end, name; one item per reference
};

// Never fails: a text that does not parse or fails the scope analysis gives ok false and no refs.
BrowserAnalysis analyze_browser_source(std::string_view input, BrowserMode mode);

}  // namespace yelmo::template_parser
