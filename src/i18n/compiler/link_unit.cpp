// Link units: layout, gathering, revision, writing and reading (link_unit.h).
#include "i18n/compiler/link_unit.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "i18n/compiler/link_unit_syntax.h"
#include "support/json_writer.h"
#include "support/sha256.h"
#include "support/utf8.h"

namespace yelmo::i18n::compiler {
namespace {

using support::ByteBuffer;
using support::JsonArrayWriter;
using support::JsonObjectWriter;
using support::json_write_string;
using support::unexpected;

// A short alias that keeps the two presence tables below readable; both records require all of
// their members.
constexpr Presence R = Presence::kRequired;

// The order here is a contract with link_catalog_deserialize: a name's position is the index its
// switch receives, so "path" is case 0 and "parsed" falls to the default case. Moving or inserting
// a name means renumbering those cases and changing the presence table and the element count in
// the shape's text.
constexpr std::string_view kLinkCatalogNames[] = {"path",           "package",           "locale", "source_digest",
                                                  "diagnostic_layout", "missing_param_type", "parsed"};
constexpr Presence kLinkCatalogPresence[] = {R, R, R, R, R, R, R};
constexpr RecordShape kLinkCatalogShape{"struct LinkCatalog", "struct LinkCatalog with 7 elements", kLinkCatalogNames,
                                        kLinkCatalogPresence};

// Positions pair with the cases in link_unit_deserialize in the same way, from "schema_version" at
// 0 to "catalogs" in the default case.
constexpr std::string_view kLinkUnitNames[] = {"schema_version", "compiler_version", "revision", "packages",
                                               "catalogs"};
constexpr Presence kLinkUnitPresence[] = {R, R, R, R, R};
constexpr RecordShape kLinkUnitShape{"struct LinkUnit", "struct LinkUnit with 5 elements", kLinkUnitNames,
                                     kLinkUnitPresence};

// These bytes go into the revision hash as well as the document, so member order matters. Exports
// are written in the order given, without sorting: listing the same ids in another order yields
// another revision.
void write_package(const PackageSpec& package, ByteBuffer& out) {
  JsonObjectWriter object = JsonObjectWriter::open(out);
  json_write_string(object.member("name"), package.name);
  json_write_string(object.member("source_locale"), package.source_locale);
  JsonArrayWriter exports(object.member("exports"));
  for (const std::string& id : package.exports) json_write_string(exports.item(), id);
  exports.close();
  object.close();
}

void write_packages(const std::vector<PackageSpec>& packages, ByteBuffer& out) {
  JsonArrayWriter array(out);
  for (const PackageSpec& package : packages) write_package(package, array.item());
  array.close();
}

// Shared by the revision and the document, so both see identical bytes for a catalog. The parse is
// dereferenced without a check, which is why gathering must refuse a missing one first.
void write_link_catalog(const LinkCatalog& catalog, ByteBuffer& out) {
  JsonObjectWriter object = JsonObjectWriter::open(out);
  json_write_string(object.member("path"), catalog.path);
  json_write_string(object.member("package"), catalog.package);
  json_write_string(object.member("locale"), catalog.locale);
  json_write_string(object.member("source_digest"), catalog.source_digest);
  json_write_string(object.member("diagnostic_layout"), catalog.diagnostic_layout);
  json_write_string(object.member("missing_param_type"), text_of(catalog.missing_param_type));
  write_parsed_catalog(*catalog.parsed, object.member("parsed"));
  object.close();
}

void write_link_catalogs(const std::vector<LinkCatalog>& catalogs, ByteBuffer& out) {
  JsonArrayWriter array(out);
  for (const LinkCatalog& catalog : catalogs) write_link_catalog(catalog, array.item());
  array.close();
}

}  // namespace

std::string diagnostic_layout(std::string_view source) {
  std::string layout;
  layout.reserve(source.size());
  // Steps by whole characters: the lead byte gives the length, and the continuation bytes are
  // skipped rather than examined. This relies on valid UTF-8. For example, the 9 bytes of a = "é"
  // plus a line feed become four spaces, a quote, U+00E9, a quote and the line feed, again 9
  // bytes.
  for (size_t i = 0; i < source.size();) {
    const auto byte = static_cast<unsigned char>(source[i]);
    const size_t length = support::utf8_sequence_length(byte);
    switch (length) {
      case 2: layout += "\xC3\xA9"; break;          // U+00E9
      case 3: layout += "\xE2\x82\xAC"; break;      // U+20AC
      case 4: layout += "\xF0\x90\x80\x80"; break;  // U+10000
      default: {
        // Everything else that takes one byte is blanked, tabs included, so only the listed
        // characters can be recognised in the layout later.
        const bool kept = byte == '\n' || byte == '\r' || byte == '"' || byte == '(' || byte == ')' || byte == '\\';
        layout.push_back(kept ? static_cast<char>(byte) : ' ');
      }
    }
    i += length;
  }
  return layout;
}

std::vector<CatalogSpec> sort_link_unit_catalogs(std::vector<CatalogSpec> catalogs) {
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(catalogs.size());
  // Each key is computed once, and before any spec is moved from, since the key is derived from
  // the spec's contents. The index beside it records where the spec sits in the input.
  for (size_t i = 0; i < catalogs.size(); ++i) keys.emplace_back(catalog_cache_key(catalogs[i]), i);
  // Only the keys are compared, so specs with equal keys keep their input order. Keys "b", "a",
  // "a" at 0, 1, 2 come out as 1, 2, 0.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<CatalogSpec> sorted;
  sorted.reserve(catalogs.size());
  for (const auto& key : keys) sorted.push_back(std::move(catalogs[key.second]));
  return sorted;
}

// Pairs each spec with its cached parse by recomputing the key used for sorting. The first miss
// ends the whole gathering, so no partial list is returned.
I18nResult<std::vector<LinkCatalog>> gather_link_unit_catalogs(const std::vector<CatalogSpec>& catalogs,
                                                               const ParseCache& cache) {
  std::vector<LinkCatalog> gathered;
  gathered.reserve(catalogs.size());
  for (const CatalogSpec& catalog : catalogs) {
    SharedParsedCatalog parsed = cache.fetch_parsed(catalog_cache_key(catalog));
    if (parsed == nullptr) return i18n_fail("I18N_LINK_UNIT_CACHE", "checked catalog " + catalog.path + " was not retained");
    LinkCatalog link;
    link.path = catalog.path;
    link.package = catalog.package;
    link.locale = catalog.locale;
    link.source_digest = parsed->digest;
    link.diagnostic_layout = diagnostic_layout(catalog.source);
    link.missing_param_type = catalog.missing_param_type;
    // Must come after the digest is read, because the move empties the local pointer. The unit
    // shares the cached parse instead of copying the tree.
    link.parsed = std::move(parsed);
    gathered.push_back(std::move(link));
  }
  return gathered;
}

// Hashes the output of the same writers that produce the document, so a change to any of them
// alters revisions too. The compiler version takes part, so raising it changes the revision of
// unchanged input; the schema version does not.
std::string link_unit_semantic_revision(const std::vector<PackageSpec>& packages,
                                        const std::vector<LinkCatalog>& catalogs) {
  ByteBuffer out(1024);
  JsonArrayWriter array(out);
  json_write_string(array.item(), kCompilerVersion);
  write_packages(packages, array.item());
  write_link_catalogs(catalogs, array.item());
  array.close();
  return support::sha256_hex(out.view());
}

// The revision is written as passed, neither computed nor checked here, so it must come from the
// same packages and catalogs in the same order.
std::string write_link_unit_json(const std::vector<PackageSpec>& packages, const std::vector<LinkCatalog>& catalogs,
                                 std::string_view revision) {
  ByteBuffer out(1024);
  JsonObjectWriter object = JsonObjectWriter::open(out);
  support::json_write_unsigned(object.member("schema_version"), kLinkUnitSchemaVersion);
  json_write_string(object.member("compiler_version"), kCompilerVersion);
  json_write_string(object.member("revision"), revision);
  write_packages(packages, object.member("packages"));
  write_link_catalogs(catalogs, object.member("catalogs"));
  object.close();
  return std::string(out.view());
}

I18nResult<std::string> produce_link_unit(const std::vector<PackageSpec>& packages,
                                          std::vector<CatalogSpec> catalogs, const ParseCache& cache) {
  // Sorting comes first because catalog order affects the hash: requests listing the same
  // distinctly keyed catalogs in different orders then get the same revision. Packages are not
  // sorted, so their order still counts.
  auto gathered = gather_link_unit_catalogs(sort_link_unit_catalogs(std::move(catalogs)), cache);
  if (!gathered.ok()) return unexpected(std::move(gathered).error());
  const std::string revision = link_unit_semantic_revision(packages, gathered.value());
  return write_link_unit_json(packages, gathered.value(), revision);
}

JsonResult<LinkCatalog> link_catalog_deserialize(JsonReader& reader) {
  return read_record_into<LinkCatalog>(reader, kLinkCatalogShape,
                                       [](JsonReader& rr, LinkCatalog& catalog, size_t index) -> JsonResult<Unit> {
    switch (index) {
      case 0: return assign(catalog.path, read_text(rr));
      case 1: return assign(catalog.package, read_text(rr));
      case 2: return assign(catalog.locale, read_text(rr));
      case 3: return assign(catalog.source_digest, read_text(rr));
      case 4: return assign(catalog.diagnostic_layout, read_text(rr));
      case 5: return assign(catalog.missing_param_type, missing_param_type_deserialize(rr));
      default: {
        // The tree is read by value and then placed under shared ownership, so a successfully read
        // catalog has a non-null parse, just like a gathered one.
        auto parsed = read_parsed_catalog(rr);
        if (!parsed.ok()) return unexpected(std::move(parsed).error());
        catalog.parsed = std::make_shared<const ParsedCatalog>(std::move(parsed).value());
        return Unit{};
      }
    }
  });
}

// Checks form only: the versions and the revision are returned as read, and comparing them is left
// to the caller.
JsonResult<LinkUnit> link_unit_deserialize(std::string_view text) {
  JsonReader reader(text);
  auto unit = read_record_into<LinkUnit>(reader, kLinkUnitShape,
                                         [](JsonReader& rr, LinkUnit& record, size_t index) -> JsonResult<Unit> {
    switch (index) {
      case 0: return assign(record.schema_version, read_u32(rr));
      case 1: return assign(record.compiler_version, read_text(rr));
      case 2: return assign(record.revision, read_text(rr));
      // This single call yields the complete package list, whereas the catalogs below are read
      // element by element through link_catalog_deserialize.
      case 3: return assign(record.packages, package_spec_deserialize(rr));
      default: return assign(record.catalogs, read_sequence_value<LinkCatalog>(rr, link_catalog_deserialize));
    }
  });
  if (!unit.ok()) return unit;
  // Reading the record stops at its closing brace, so this separate check is what rejects further
  // content after a complete unit.
  if (auto end = reader.expect_end(); !end.ok()) return unexpected(std::move(end).error());
  return unit;
}

}  // namespace yelmo::i18n::compiler
