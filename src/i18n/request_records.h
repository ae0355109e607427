// The element records of compile requests and link units that the catalog compiler reads: one
// authored catalog of a request (CatalogSpec), one link unit it names (LinkUnitInput), the
// per-catalog policy for variables without a declared type (MissingParamTypePolicy), and the
// parsed form of a catalog carried inside a link unit (ParsedCatalog). CatalogSpec and
// LinkUnitInput are strict records; ParsedCatalog skips members it does not know.
//
// The syntax trees of a ParsedCatalog have the link unit's JSON shape, which the compiler owns:
// ParsedCatalogOf is parameterised by the compiler's message and term records and read with its
// tree readers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/json_records.h"

namespace yelmo::i18n {

enum class MissingParamTypePolicy : uint8_t { kIgnore, kWarning, kError };

std::string_view text_of(MissingParamTypePolicy policy);

struct CatalogSpec {
  std::string path;
  std::string package;
  std::string layer;
  int32_t precedence = 0;
  std::string locale;
  std::string source;
  MissingParamTypePolicy missing_param_type = MissingParamTypePolicy::kWarning;
  bool operator==(const CatalogSpec&) const = default;
};

struct LinkUnitInput {
  std::string artifact_json;
  std::string layer;
  int32_t precedence = 0;
  bool operator==(const LinkUnitInput&) const = default;
};

// One policy: "ignore", "warning" or "error" (or the object form {"warning":null}).
JsonResult<MissingParamTypePolicy> missing_param_type_deserialize(JsonReader& reader);

// One record each, and the request members that are arrays of them.
JsonResult<CatalogSpec> catalog_spec_deserialize(JsonReader& reader);
JsonResult<std::vector<CatalogSpec>> catalog_spec_list_deserialize(JsonReader& reader);
JsonResult<LinkUnitInput> link_unit_input_deserialize(JsonReader& reader);
JsonResult<std::vector<LinkUnitInput>> link_unit_input_list_deserialize(JsonReader& reader);

template <typename Message, typename Term>
struct ParsedCatalogOf {
  std::string digest;  // recorded by the compiler for the source; not checked here
  std::map<std::string, Message> messages;
  std::map<std::string, Term> terms;  // keyed without the leading "-"
};

inline constexpr std::string_view kParsedCatalogNames[] = {"digest", "messages", "terms"};
inline constexpr Presence kParsedCatalogPresence[] = {Presence::kRequired, Presence::kRequired, Presence::kRequired};
inline constexpr RecordShape kParsedCatalogShape{"struct ParsedCatalog", "struct ParsedCatalog with 3 elements",
                                                 kParsedCatalogNames, kParsedCatalogPresence, UnknownKeys::kSkip};

// Reads one ParsedCatalog; `read_message` and `read_term` (JsonReader& -> JsonResult<Message>,
// JsonResult<Term>) read one syntax tree each.
template <typename Message, typename Term, typename ReadMessage, typename ReadTerm>
JsonResult<ParsedCatalogOf<Message, Term>> parsed_catalog_deserialize(JsonReader& reader, ReadMessage&& read_message,
                                                                       ReadTerm&& read_term) {
  using Catalog = ParsedCatalogOf<Message, Term>;
  return read_record_into<Catalog>(reader, kParsedCatalogShape,
                                   [&](JsonReader& rr, Catalog& catalog, size_t index) -> JsonResult<Unit> {
                                     switch (index) {
                                       case 0: return assign(catalog.digest, read_text(rr));
                                       case 1: return read_map(rr, catalog.messages, read_message);
                                       default: return read_map(rr, catalog.terms, read_term);
                                     }
                                   });
}

}  // namespace yelmo::i18n
