// A small compile graph for the pattern, select and Slot units: catalogs parsed straight from
// source (without the source analysis, so trees it would refuse can be compiled too) and a link
// graph that the test fills.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "i18n/compiler/link_graph.h"
#include "i18n/compiler/package_graph.h"
#include "i18n/compiler/pattern_compile.h"
#include "i18n/fluent/parser.h"

namespace yelmo::i18n::compiler::testing_support {

class CompileGraph {
 public:
  // Catalog i gets path "c{i}.ftl", package "app", layer "base", locale "en".
  explicit CompileGraph(std::vector<std::string> sources) {
    link.locale = "en";
    for (size_t i = 0; i < sources.size(); ++i) {
      CatalogInput input;
      input.path = "c" + std::to_string(i) + ".ftl";
      input.package = "app";
      input.layer = "base";
      input.locale = "en";
      input.source = std::move(sources[i]);
      auto resource = fluent::parse_resource(std::string_view(input.source));
      EXPECT_TRUE(resource.value().errors.empty()) << input.source;
      auto parsed = std::make_shared<ParsedCatalog>();
      for (const fluent::Entry& entry : resource.value().body) {
        if (const auto* message = std::get_if<fluent::Message>(&entry.node)) {
          parsed->messages.emplace(std::string(message->id.name.view()), *message);
        } else if (const auto* term = std::get_if<fluent::Term>(&entry.node)) {
          parsed->terms.emplace(std::string(term->id.name.view()), *term);
        }
      }
      input.parsed = parsed;
      graph.catalogs.push_back(std::move(input));
    }
  }

  const fluent::Pattern& value(std::string_view id, size_t catalog = 0) const {
    return *graph.catalogs.at(catalog).parsed->messages.at(std::string(id)).value;
  }

  // Links `id` (and any reference the test names) to catalog `catalog`.
  void define(MessageRef reference, size_t catalog = 0) { link.messages[std::move(reference)] = catalog; }

  I18nResult<CompiledPattern> compile(std::string_view id, const ParamTypeMap& types, size_t catalog = 0) const {
    const MessageRef reference{std::string(id), std::nullopt};
    return compile_linked_pattern(value(id, catalog), reference, catalog, link, graph, types);
  }

  // The compiled text, or "CODE: message" of the failure.
  std::string compiled_text(std::string_view id, const ParamTypeMap& types, size_t catalog = 0) const {
    auto compiled = compile(id, types, catalog);
    if (!compiled.ok()) return std::string(compiled.error().code) + ": " + compiled.error().message;
    return compiled->text;
  }

  PackageGraph graph;
  LinkGraph link;
};

}  // namespace yelmo::i18n::compiler::testing_support
