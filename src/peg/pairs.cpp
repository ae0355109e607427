// Walking and dumping token pairs (see pairs.h).
#include "peg/pairs.h"

namespace yelmo::peg {

// Renders pairs as text by mutual recursion between the two dumps, so call depth follows the
// nesting of the pairs.
std::string Pair::dump() const {
  std::string out(rule_name());
  out += '@';
  out += std::to_string(start());
  out += "..";
  out += std::to_string(end());
  Pairs children = inner();
  if (!children.empty()) {
    out += '[';
    out += children.dump();
    out += ']';
  }
  return out;
}

size_t Pairs::size() const {
  size_t count = 0;
  // Each step jumps past a pair's end token, so inner pairs are not counted: one pair holding two
  // others gives 1.
  for (auto it = begin(); it != end(); ++it) ++count;
  return count;
}

std::vector<Pair> Pairs::to_vector() const {
  std::vector<Pair> out;
  for (Pair pair : *this) out.push_back(pair);
  return out;
}

std::string Pairs::dump() const {
  std::string out;
  bool first = true;
  for (Pair pair : *this) {
    if (!first) out += ", ";
    first = false;
    out += pair.dump();
  }
  return out;
}

}  // namespace yelmo::peg
