// Readers of the compile-request and link-unit element records (request_records.h).
#include "i18n/request_records.h"

namespace yelmo::i18n {
namespace {

using support::unexpected;

// The texts stand in the order of MissingParamTypePolicy: text_of indexes this array with the enum
// value, and missing_param_type_deserialize casts an index back. "warning" at 1 is kWarning;
// reordering one side alone would silently swap policies.
constexpr std::string_view kPolicyTexts[] = {"ignore", "warning", "error"};

constexpr Presence R = Presence::kRequired;
constexpr Presence D = Presence::kDefaulted;

// A name's position is the index that the switch in catalog_spec_deserialize receives, so the
// names, the presence flags, the element count in the shape text and the switch cases have to
// change together.
constexpr std::string_view kCatalogSpecNames[] = {"path",   "package", "layer",             "precedence",
                                                  "locale", "source",  "missing_param_type"};
// Only the last member, missing_param_type, may be left out; CatalogSpec's own initializer for it
// is kWarning.
constexpr Presence kCatalogSpecPresence[] = {R, R, R, R, R, R, D};
constexpr RecordShape kCatalogSpecShape{"struct CatalogSpec", "struct CatalogSpec with 7 elements", kCatalogSpecNames,
                                        kCatalogSpecPresence};

constexpr std::string_view kLinkUnitInputNames[] = {"artifact_json", "layer", "precedence"};
constexpr Presence kLinkUnitInputPresence[] = {R, R, R};
constexpr RecordShape kLinkUnitInputShape{"struct LinkUnitInput", "struct LinkUnitInput with 3 elements",
                                          kLinkUnitInputNames, kLinkUnitInputPresence};

}  // namespace

std::string_view text_of(MissingParamTypePolicy policy) {
  const auto index = static_cast<size_t>(policy);
  // An enum with a uint8_t base can hold 3 or more, which would read past the three texts, so such
  // a value throws instead.
  if (index >= std::size(kPolicyTexts)) throw support::InternalFault("missing_param_type policy out of range");
  return kPolicyTexts[index];
}

JsonResult<MissingParamTypePolicy> missing_param_type_deserialize(JsonReader& reader) {
  auto index = read_variant(reader, kPolicyTexts);
  if (!index.ok()) return unexpected(std::move(index).error());
  // The cast relies on the index being a position in kPolicyTexts: "error" is 2, which is kError.
  return static_cast<MissingParamTypePolicy>(index.value());
}

JsonResult<CatalogSpec> catalog_spec_deserialize(JsonReader& reader) {
  return read_record_into<CatalogSpec>(reader, kCatalogSpecShape,
                                       [](JsonReader& rr, CatalogSpec& spec, size_t index) -> JsonResult<Unit> {
    switch (index) {
      case 0: return assign(spec.path, read_text(rr));
      case 1: return assign(spec.package, read_text(rr));
      case 2: return assign(spec.layer, read_text(rr));
      case 3: return assign(spec.precedence, read_i32(rr));
      case 4: return assign(spec.locale, read_text(rr));
      case 5: return assign(spec.source, read_text(rr));
      // Index 6, the one defaulted member, written as default so that the lambda returns on every
      // path.
      default: return assign(spec.missing_param_type, missing_param_type_deserialize(rr));
    }
  });
}

JsonResult<std::vector<CatalogSpec>> catalog_spec_list_deserialize(JsonReader& reader) {
  return read_sequence_value<CatalogSpec>(reader, catalog_spec_deserialize);
}

JsonResult<LinkUnitInput> link_unit_input_deserialize(JsonReader& reader) {
  return read_record_into<LinkUnitInput>(reader, kLinkUnitInputShape,
                                         [](JsonReader& rr, LinkUnitInput& input, size_t index) -> JsonResult<Unit> {
    switch (index) {
      case 0: return assign(input.artifact_json, read_text(rr));
      case 1: return assign(input.layer, read_text(rr));
      // Index 2: the shape has three names, and the last one takes the default branch.
      default: return assign(input.precedence, read_i32(rr));
    }
  });
}

JsonResult<std::vector<LinkUnitInput>> link_unit_input_list_deserialize(JsonReader& reader) {
  return read_sequence_value<LinkUnitInput>(reader, link_unit_input_deserialize);
}

}  // namespace yelmo::i18n
