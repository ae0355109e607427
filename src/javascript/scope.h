// Scope, symbol and reference analysis over a parsed program: every binding identifier gets its
// symbol, every identifier reference the symbol it resolves to (or none), every symbol its resolved
// references with a write flag, and the unresolved references are grouped by name. The early
// errors of declarations are reported here: a lexical name declared twice in one scope, a lexical
// name that a var or parameter also declares, a module export of an undeclared name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "javascript/ast.h"
#include "javascript/parser.h"

namespace yelmo::javascript {

constexpr int32_t kNoSymbol = -1;

struct Reference {
  const Node* node;  // the IdentifierReference
  int32_t symbol;    // kNoSymbol when no declaration binds the name
  bool write;        // an assignment, update or destructuring target
  uint32_t start;    // the identifier's byte range, kept here so that readers of the table
  uint32_t end;      // need not visit the tree again
};

struct Symbol {
  std::string_view name;
  const Node* declaration;  // the first BindingIdentifier that declares it
  std::vector<uint32_t> references;  // indexes into SemanticModel::references, in source order
};

struct UnresolvedName {
  std::string_view name;
  std::vector<uint32_t> references;
};

struct SemanticModel {
  std::vector<Symbol> symbols;
  std::vector<Reference> references;
  std::vector<UnresolvedName> unresolved;
  std::vector<SyntaxError> errors;
};

// Fills `sem` of every IdentifierReference (its reference index) and BindingIdentifier (its
// symbol) of `program`, and returns the tables. The tree's height bound keeps the walk's depth.
SemanticModel analyze_scopes(Node* program, Goal goal);

}  // namespace yelmo::javascript
