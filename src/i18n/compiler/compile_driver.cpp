// The compile driver (compile_driver.h).
#include "i18n/compiler/compile_driver.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "i18n/artifact_load.h"
#include "i18n/compiler/catalog_analysis.h"
#include "i18n/compiler/link_graph.h"
#include "i18n/compiler/link_unit.h"
#include "i18n/compiler/link_unit_syntax.h"
#include "i18n/compiler/locale_link.h"
#include "i18n/compiler/source_maps.h"
#include "i18n/format/profile_lookup.h"
#include "i18n/locale/canonical_locale.h"
#include "support/debug_form.h"
#include "support/internal_fault.h"
#include "support/sha256.h"

namespace yelmo::i18n::compiler {
namespace {

using support::unexpected;
using support::Unit;

// One link unit read and verified: its version, revision, digests, entry names, that its texts
// fit its layouts, and the bidi scan of every pattern, in that order.
I18nResult<LinkUnit> read_link_unit(const LinkUnitInput& input) {
  // A text that can't be decoded fails here with the reader's own description in the message. The
  // steps after it work on the decoded record alone.
  auto read = link_unit_deserialize(input.artifact_json);
  if (!read.ok()) return i18n_fail("I18N_LINK_UNIT_JSON", "invalid compiled link unit: " + read.error().describe());
  LinkUnit& unit = read.value();
  // The schema and compiler versions are compared before the revision, so a unit made by a
  // different compiler is reported as such and not as a revision mismatch.
  if (unit.schema_version != kLinkUnitSchemaVersion) {
    return i18n_fail("I18N_LINK_UNIT_SCHEMA", "expected link-unit schema " + std::to_string(kLinkUnitSchemaVersion) +
                                                  ", got " + std::to_string(unit.schema_version));
  }
  if (unit.compiler_version != kCompilerVersion) {
    std::string message = "link unit uses compiler ";
    support::append_debug_text(message, unit.compiler_version);
    message += ", expected ";
    support::append_debug_text(message, kCompilerVersion);
    return i18n_fail("I18N_LINK_UNIT_COMPILER", std::move(message));
  }
  // The revision is computed again from the decoded packages and catalogs, so changing either
  // without renewing the stored revision is refused. Layer and precedence belong to the input, not
  // the unit, and are not covered.
  if (link_unit_semantic_revision(unit.packages, unit.catalogs) != unit.revision) {
    return i18n_fail("I18N_LINK_UNIT_REVISION", "link-unit semantic revision does not match its contents");
  }
  for (const LinkCatalog& catalog : unit.catalogs) {
    const ParsedCatalog& parsed = *catalog.parsed;
    if (catalog.source_digest != parsed.digest) {
      return i18n_fail("I18N_LINK_UNIT_SOURCE_DIGEST", "link catalog " + catalog.path + " has inconsistent source digests");
    }
    // The map key and the identifier inside the tree are stored separately. Lookups go by key, so
    // if the two differed, a message found as "a" would carry the name "b" in its tree.
    for (const auto& [id, message] : parsed.messages) {
      if (message.id.name.view() != id) {
        return i18n_fail("I18N_LINK_UNIT_MESSAGE_ID", "link catalog " + catalog.path + " has inconsistent message metadata");
      }
    }
    for (const auto& [id, term] : parsed.terms) {
      if (term.id.name.view() != id) {
        return i18n_fail("I18N_LINK_UNIT_TERM_ID", "link catalog " + catalog.path + " has inconsistent term metadata");
      }
    }
    // Positions of the catalog are placed in its layout: a text that does not fit it would put
    // a location between the bytes of a character.
    if (!texts_fit_source(parsed, catalog.diagnostic_layout)) {
      return i18n_fail("I18N_LINK_UNIT_JSON", "invalid compiled link unit: invalid compiled Fluent source range");
    }
    // The scan sees the catalog at its own path, over its layout, with its own name index.
    const CatalogNameIndex names = build_catalog_name_index(parsed);
    const CatalogSourceView view{catalog.path, catalog.diagnostic_layout, &names};
    // The lambda holds the view by reference and the view points at the name index, so both must
    // stay alive until the last scan of this catalog.
    const auto scan = [&](const fluent::Pattern& pattern, std::string_view id) {
      return check_compiled_text_bidi(pattern, view, id);
    };
    // A message may have attributes and no value, so the value is tested before it is read. Terms
    // need no such test, as their value is not optional.
    for (const auto& [id, message] : parsed.messages) {
      if (message.value.has_value()) {
        if (auto r = scan(*message.value, id); !r.ok()) return unexpected(std::move(r).error());
      }
      for (const fluent::Attribute& attribute : message.attributes) {
        if (auto r = scan(attribute.value, id); !r.ok()) return unexpected(std::move(r).error());
      }
    }
    for (const auto& [id, term] : parsed.terms) {
      // Terms are keyed without the hyphen, so it is put back for the scan: the key "brand" is
      // passed on as "-brand" and can't be taken for a message of the same name.
      const std::string name = "-" + id;
      if (auto r = scan(term.value, name); !r.ok()) return unexpected(std::move(r).error());
      for (const fluent::Attribute& attribute : term.attributes) {
        if (auto r = scan(attribute.value, name); !r.ok()) return unexpected(std::move(r).error());
      }
    }
  }
  return std::move(read).value();
}

// Every locale of the request through the canonical check, and the fallback graph
// against the declared set.
I18nResult<Unit> declare_locales(const CompileRequest& request, const std::vector<CatalogInput>& linked) {
  // The active set only finds duplicates; the declared set is wider and is what the fallback graph
  // is held against. With active "en", a package source locale "de" and a catalog in "fr", a
  // fallback may name any of the three, but "it" is refused.
  std::set<std::string, std::less<>> active;
  std::set<std::string, std::less<>> declared;
  for (const std::string& locale : request.active_locales) {
    if (auto r = locale::check_canonical_locale(locale, "active_locales"); !r.ok()) return r;
    if (!active.insert(locale).second) {
      return i18n_fail("I18N_ACTIVE_LOCALE_DUPLICATE", "active locale " + locale + " is declared more than once");
    }
    declared.insert(locale);
  }
  // The driver has already appended the packages of the link units to the request, so their source
  // locales are checked and declared here too.
  for (const PackageSpec& package : request.packages) {
    if (auto r = locale::check_canonical_locale(package.source_locale, "package " + package.name + " source_locale");
        !r.ok()) {
      return r;
    }
    declared.insert(package.source_locale);
  }
  const auto declare_catalog = [&](std::string_view path, const std::string& locale) -> I18nResult<Unit> {
    if (auto r = locale::check_canonical_locale(locale, "catalog " + std::string(path) + " locale"); !r.ok()) return r;
    declared.insert(locale);
    return Unit{};
  };
  for (const CatalogSpec& catalog : request.catalogs) {
    if (auto r = declare_catalog(catalog.path, catalog.locale); !r.ok()) return r;
  }
  // Catalogs from link units are not part of the request's own list, so they come in separately
  // and pass through the same check.
  for (const CatalogInput& catalog : linked) {
    if (auto r = declare_catalog(catalog.path, catalog.locale); !r.ok()) return r;
  }
  const auto undeclared = [](const std::string& locale) {
    return i18n_fail("I18N_FALLBACK_UNKNOWN_LOCALE", "fallback graph names undeclared locale " + locale);
  };
  // This loop must come last, since a fallback may name a locale that only a package or a catalog
  // declares. The canonical check precedes the lookup, so a malformed tag is reported as malformed
  // and not as undeclared.
  for (const auto& [key, list] : request.fallbacks) {
    if (auto r = locale::check_canonical_locale(key, "fallback locale"); !r.ok()) return r;
    if (!declared.contains(key)) return undeclared(key);
    // Duplicates are counted per key, so "en" may stand in the lists of both "de" and "fr" but not
    // twice in one of them. The views point into the request's strings, which stay unchanged here.
    std::set<std::string_view> seen;
    for (const std::string& fallback : list) {
      if (auto r = locale::check_canonical_locale(fallback, "fallbacks[" + key + "]"); !r.ok()) return r;
      if (!declared.contains(fallback)) return undeclared(fallback);
      if (!seen.insert(fallback).second) {
        return i18n_fail("I18N_FALLBACK_DUPLICATE", "fallback " + fallback + " is repeated for " + key);
      }
    }
  }
  return Unit{};
}

// The sort of the authored catalogs: package, locale, precedence, layer, path.
bool authored_order(const CatalogSpec& a, const CatalogSpec& b) {
  // The first field that differs decides. Within one package and locale, precedence 0 with path
  // "z" sorts before precedence 10 with path "a"; the path counts only when all the other fields
  // are equal.
  if (a.package != b.package) return a.package < b.package;
  if (a.locale != b.locale) return a.locale < b.locale;
  if (a.precedence != b.precedence) return a.precedence < b.precedence;
  if (a.layer != b.layer) return a.layer < b.layer;
  return a.path < b.path;
}

}  // namespace

std::vector<MessageRef> collect_link_outputs(const PackageGraph& graph) {
  // Several catalogs of the owner can define the same message or attribute; the set merges them
  // and also gives the result its order.
  std::set<MessageRef> outputs;
  for (const auto& [id, owner] : graph.owners) {
    auto package = graph.packages.find(owner);
    // An owner without a package is a broken graph and not a fault in the user's input, so it is
    // thrown instead of returned as a diagnostic.
    if (package == graph.packages.end()) throw support::InternalFault("public message owner is not a declared package");
    for (const size_t index : defining_catalogs(graph, package->second.source_locale, id)) {
      const CatalogInput& catalog = graph.catalogs[index];
      // Only the owner's catalogs decide what is public. An attribute that another package adds to
      // the message gives no output of its own.
      if (catalog.package != owner) continue;
      auto message = catalog.parsed->messages.find(id);
      if (message == catalog.parsed->messages.end()) continue;
      // A message without a value gives outputs for its attributes only: with "title" and "label"
      // and no value it yields two references, and none for the message itself.
      if (message->second.value.has_value()) outputs.insert(MessageRef{id, std::nullopt});
      for (const fluent::Attribute& attribute : message->second.attributes) {
        outputs.insert(MessageRef{id, std::string(attribute.id.name.view())});
      }
    }
  }
  return std::vector<MessageRef>(outputs.begin(), outputs.end());
}

I18nResult<Unit> check_format_operations(const FormatRegistrySpec& registry, std::string_view kind,
                                         const std::optional<std::string>& profile) {
  // This refusal does not depend on the profile: a datetime operation fails even when it names
  // one.
  if (kind == "datetime") {
    return i18n_fail("I18N_FORMAT_UNRATIFIED",
                     "DATETIME in Fluent messages is not available until time-zone conversion and browser parity are "
                     "checked");
  }
  if (kind == "number") {
    // A missing profile gets its own error here, since the lookup needs a name to search for.
    if (!profile.has_value()) return i18n_fail("I18N_FORMAT_PROFILE", "number operation omitted its profile");
    auto found = format::lookup_number_profile(registry.number, *profile);
    if (!found.ok()) return unexpected(std::move(found).error());
  }
  return Unit{};
}

// The request is taken by value because the run changes it: packages of link units are appended
// and the format registry is moved into the result at the end.
I18nResult<CompileResult> compile_catalogs(CompileRequest request, ParseCache& cache) {
  if (auto r = check_request_schema_version(request); !r.ok()) return unexpected(std::move(r).error());
  // With no active locale the linking loop would never run and the result would be an empty
  // artifact reported as a success.
  if (request.active_locales.empty()) return i18n_fail("I18N_NO_ACTIVE_LOCALES", "active_locales must not be empty");

  CompileResult result;
  result.schema_version = 1;
  result.compiler_version = std::string(kCompilerVersion);

  // Link units: read and verified one by one; a unit joins only once all its catalogs passed.
  std::vector<CatalogInput> catalogs;
  for (const LinkUnitInput& input : request.link_units) {
    auto unit = read_link_unit(input);
    if (!unit.ok()) return unexpected(std::move(unit).error());
    // From here on these packages are treated like the request's own, both in the locale check and
    // in the package graph.
    for (PackageSpec& package : unit->packages) request.packages.push_back(std::move(package));
    for (LinkCatalog& link : unit->catalogs) {
      CatalogInput catalog;
      catalog.path = std::move(link.path);
      catalog.package = std::move(link.package);
      // Layer and precedence come from the request's entry for the unit, so the same unit can be
      // ranked differently by different requests.
      catalog.layer = input.layer;
      catalog.locale = std::move(link.locale);
      catalog.source = std::move(link.diagnostic_layout);
      catalog.precedence = input.precedence;
      catalog.missing_param_type = link.missing_param_type;
      // The index is built before the tree is moved away on the next line; the other order would
      // read a moved-from pointer.
      catalog.names = build_catalog_name_index(*link.parsed);
      catalog.parsed = std::move(link.parsed);
      catalogs.push_back(std::move(catalog));
    }
  }

  // This runs after the link units have joined, because it needs their packages and catalogs, and
  // before the cache is touched, so a bad locale evicts nothing.
  if (auto r = declare_locales(request, catalogs); !r.ok()) return unexpected(std::move(r).error());

  auto formats_revision = format_registry_revision(request.formats);
  if (!formats_revision.ok()) return unexpected(std::move(formats_revision).error());
  result.formats_revision = std::move(formats_revision).value();

  {
    // The keys of all requested catalogs are gathered before evicting, so entries that the loop
    // below can reuse are kept.
    std::set<std::string, std::less<>> keys;
    for (const CatalogSpec& catalog : request.catalogs) keys.insert(catalog_cache_key(catalog));
    result.stats.evicted_catalogs = cache.evict_unrequested(keys);
  }

  std::vector<CatalogSpec> authored = request.catalogs;
  // Sorting makes the order of catalogs, and which parse failure is reported first, independent of
  // their order in the request. Catalogs equal in every compared field keep their request order.
  std::stable_sort(authored.begin(), authored.end(), authored_order);
  for (CatalogSpec& spec : authored) {
    auto parsed = load_parsed_catalog(cache, spec, result.stats);
    if (!parsed.ok()) return unexpected(std::move(parsed).error());
    CatalogInput catalog;
    catalog.names = build_catalog_name_index(*parsed.value());
    catalog.parsed = std::move(parsed).value();
    catalog.path = std::move(spec.path);
    catalog.package = std::move(spec.package);
    catalog.layer = std::move(spec.layer);
    catalog.locale = std::move(spec.locale);
    catalog.source = std::move(spec.source);
    catalog.precedence = spec.precedence;
    catalog.missing_param_type = spec.missing_param_type;
    catalogs.push_back(std::move(catalog));
  }

  // The graph takes over the catalogs; the steps below reach them only through it.
  auto graph = check_package_owner_graph(request.packages, request.fallbacks, std::move(catalogs));
  if (!graph.ok()) return unexpected(std::move(graph).error());
  auto diagnostics = check_missing_param_types(graph.value());
  if (!diagnostics.ok()) return unexpected(std::move(diagnostics).error());
  result.diagnostics = std::move(diagnostics).value();
  const std::vector<MessageRef> outputs = collect_link_outputs(graph.value());

  // Linking, locale by locale in byte order; each locale's manifest map exists even when empty.
  BundleEntries entries;
  // These collections are shared by all locales and filled through the sink, so they are declared
  // outside the loop and are complete only when it ends.
  std::vector<PendingSourceMap> pending;
  CompiledOrigins compiled;
  std::vector<std::string> locales = request.active_locales;
  std::sort(locales.begin(), locales.end());
  locales.erase(std::unique(locales.begin(), locales.end()), locales.end());
  for (const std::string& locale : locales) {
    std::map<std::string, ManifestEntry> linked;
    for (const MessageRef& output : outputs) {
      auto entry = link_output(graph.value(), locale, output, LinkSink{entries, pending, compiled});
      if (!entry.ok()) return unexpected(std::move(entry).error());
      linked.insert_or_assign(format_reference_id(output), std::move(entry).value());
      // Counted per locale and output: two active locales and three public outputs give 6.
      ++result.stats.linked_outputs;
    }
    result.manifest.insert_or_assign(locale, std::move(linked));
  }

  // The entries of a bundle are joined in the bundle's own order with nothing between them. This
  // must come before the source maps, which are built against the finished texts.
  for (const auto& [locale, bundle] : entries) {
    std::string text;
    for (const auto& entry : bundle) text += entry.second;
    result.artifacts.emplace(locale, std::move(text));
  }
  const FormatRegistrySpec& registry = request.formats;
  // The format check is passed along as a callback that reads the kind and detail of a pending
  // record, so an operation it refuses can fail the run at this late stage.
  auto source_maps = build_source_map_entries(pending, result.artifacts, [&](const PendingSourceMap& record) {
    return check_format_operations(registry, record.kind, record.detail);
  });
  if (!source_maps.ok()) return unexpected(std::move(source_maps).error());
  result.source_maps = std::move(source_maps).value();

  // The statistics are not part of this text, so a run served from the cache and one that parsed
  // everything can have the same revision.
  const std::string semantic =
      artifact_semantic_json(kCompilerVersion, result.artifacts, result.manifest, result.source_maps,
                             result.diagnostics, request.formats, result.formats_revision);
  result.revision = support::sha256_hex(semantic);
  // The move has to come last: the registry reference above and the semantic text both read the
  // request's formats.
  result.formats = std::move(request.formats);
  return result;
}

}  // namespace yelmo::i18n::compiler
