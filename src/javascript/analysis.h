// One parsed and analysed program in the configuration of the browser-script analyses: the module
// goal (strict code, top-level await), plain JavaScript. `ok` is false when the parser or the scope
// analysis reported any error; the tree and the tables are then not to be used.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "javascript/ast.h"
#include "javascript/scope.h"
#include "support/internal_fault.h"

namespace yelmo::javascript {

struct AnalyzedProgram {
  Arena arena;
  Node* program = nullptr;
  SemanticModel model;
  bool ok = false;

  // Calls `f(name, reference)` for every identifier reference that resolves to no declaration.
  template <typename F>
  void for_each_unresolved(F&& f) const {
    for (const UnresolvedName& group : model.unresolved) {
      for (uint32_t index : group.references) f(group.name, model.references[index]);
    }
  }

  // The symbol that an IdentifierReference resolves to (kNoSymbol for none). The scope analysis
  // gives every reference its entry; one without is an internal fault.
  int32_t resolved_symbol(const Node* reference) const {
    if (reference->sem < 0 || static_cast<size_t>(reference->sem) >= model.references.size()) {
      throw support::InternalFault("identifier reference without a semantic entry");
    }
    return model.references[static_cast<size_t>(reference->sem)].symbol;
  }
};

// Parses and analyses `source` as a module. The result owns the tree.
void analyze_module(std::string_view source, AnalyzedProgram& out);

// The static name of a property key: an identifier name, a string's value, the cooked text of a
// template without substitutions, a number in its shortest plain decimal form, "null", and the
// written text of a BigInt (without its suffix) or regular expression. Other keys have none.
std::optional<std::string> static_property_name(const Node* key);

}  // namespace yelmo::javascript
