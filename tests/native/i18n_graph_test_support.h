// Fixtures of the package-graph and reference-walk units: catalog inputs analysed from small
// Fluent sources, and the graph built over them.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "i18n/compiler/catalog_analysis.h"
#include "i18n/compiler/package_graph.h"

namespace yelmo::i18n::compiler::testing_support {

struct Cat {
  std::string path = "app/en.ftl";
  std::string package = "app";
  std::string layer = "base";
  std::string locale = "en";
  int32_t precedence = 0;
  MissingParamTypePolicy policy = MissingParamTypePolicy::kWarning;
  std::string source;
};

// The catalog as the compile driver builds it; a source that fails analysis is a broken fixture.
inline CatalogInput make_input(const Cat& cat) {
  CatalogSpec spec{cat.path, cat.package, cat.layer, cat.precedence, cat.locale, cat.source, cat.policy};
  auto parsed = analyze_catalog_source(spec);
  if (!parsed.ok()) throw std::runtime_error("fixture does not analyse: " + parsed.error().message);
  CatalogInput input{cat.path,   cat.package, cat.layer, cat.locale, cat.source, cat.precedence, cat.policy,
                     std::make_shared<const ParsedCatalog>(std::move(parsed).value()), {}, {}};
  input.names = build_catalog_name_index(*input.parsed);
  return input;
}

inline std::vector<CatalogInput> make_inputs(const std::vector<Cat>& cats) {
  std::vector<CatalogInput> inputs;
  for (const Cat& cat : cats) inputs.push_back(make_input(cat));
  return inputs;
}

// A graph over `catalogs` with nothing checked: for the rules that pick among catalogs.
inline PackageGraph unchecked_graph(std::vector<CatalogInput> catalogs) {
  PackageGraph graph;
  graph.catalogs = std::move(catalogs);
  graph.definitions = index_definitions(graph.catalogs);
  return graph;
}

inline PackageSpec package(std::string name, std::string source_locale = "en", std::vector<std::string> exports = {}) {
  return PackageSpec{std::move(name), std::move(source_locale), std::move(exports)};
}

inline I18nResult<PackageGraph> build_graph(const std::vector<Cat>& cats,
                                            std::vector<PackageSpec> packages = {package("app")},
                                            FallbackMap fallbacks = {}) {
  return check_package_owner_graph(packages, fallbacks, make_inputs(cats));
}

// A graph the test relies on; a failure is a broken fixture.
inline PackageGraph graph_of(const std::vector<Cat>& cats, std::vector<PackageSpec> packages = {package("app")},
                             FallbackMap fallbacks = {}) {
  auto graph = build_graph(cats, std::move(packages), std::move(fallbacks));
  if (!graph.ok()) throw std::runtime_error("fixture graph fails: " + graph.error().message);
  return std::move(graph).value();
}

}  // namespace yelmo::i18n::compiler::testing_support
