// Readers and writers of the format profile records (profiles.h).
#include "i18n/profiles.h"

#include <array>

namespace yelmo::i18n {
namespace {

using support::ByteBuffer;
using support::JsonObjectWriter;
using support::unexpected;

// Turns JSON into format profile records and back. A reader passes read_record_into a RecordShape
// and a callback; the callback receives a member's index, which is its position in the shape's
// name list, and stores the value in the matching field. A writer opens a JsonObjectWriter, adds
// members in the declared order and closes it. Both directions use the same text tables through
// read_enum and text_of, so a position in a table must equal the numeric value of its enumerator.
// Failures while reading travel back as JsonResult errors, while writing an enumeration value
// outside its table throws.
constexpr std::string_view kNotationTexts[] = {"decimal", "decimal_or_scientific"};
constexpr std::string_view kAffixTexts[] = {"required", "omit"};
constexpr std::string_view kDateFieldsTexts[] = {
    "year",        "month",        "day",           "weekday",  "year_month", "month_day",
    "day_weekday", "month_day_weekday", "year_month_day", "year_month_day_weekday"};
// Order differs between the length-like tables: index 0 is "short" here, "wide" in
// kListLengthTexts and "long" in kUnitWidthTexts, so they are not interchangeable.
constexpr std::string_view kLengthTexts[] = {"short", "medium", "long"};
constexpr std::string_view kTimeZoneNameTexts[] = {"none", "short", "long"};
constexpr std::string_view kInputModeTexts[] = {"strict_text", "segments"};
constexpr std::string_view kRelativeUnitTexts[] = {"day"};
constexpr std::string_view kListKindTexts[] = {"and", "or"};
constexpr std::string_view kListLengthTexts[] = {"wide", "short", "narrow"};
constexpr std::string_view kUnitWidthTexts[] = {"long", "short", "narrow"};

// Looks the text up by numeric value. N comes from the array, so the bound follows the table: with
// three time zone texts, value 3 throws instead of reading past the end, and a negative value
// becomes a huge index and throws too.
template <typename E, size_t N>
std::string_view text_in(const std::string_view (&texts)[N], E value) {
  const auto index = static_cast<size_t>(value);
  if (index >= N) throw support::InternalFault("enumeration value outside its texts");
  return texts[index];
}

// Takes the index read_variant finds in texts and casts it to E: "segments" is index 1 of
// kInputModeTexts and becomes the TemporalInputMode with value 1. Callers must name E, since it
// appears only in the return type and cannot be deduced.
template <typename E, size_t N>
JsonResult<E> read_enum(JsonReader& reader, const std::string_view (&texts)[N]) {
  auto index = read_variant(reader, texts);
  if (!index.ok()) return unexpected(std::move(index).error());
  return static_cast<E>(index.value());
}

// Record shapes: member names in declared order and what each takes when left out.
constexpr Presence R = Presence::kRequired;
constexpr Presence D = Presence::kDefaulted;

// Name and presence arrays pair up by position and must have equal lengths. Arrays are shared
// between shapes where they agree: this one serves NumberProfile, where input may be left out, and
// PercentProfile, where it is required.
constexpr std::string_view kInputName[] = {"input"};
constexpr Presence kDefaultedOne[] = {D};
constexpr Presence kRequiredOne[] = {R};
constexpr std::string_view kNotationName[] = {"notation"};
constexpr std::string_view kAffixName[] = {"affix"};
constexpr std::string_view kDateNames[] = {"fields", "length", "input"};
// Length is the one required member, so a date profile with nothing but a length is complete.
constexpr Presence kDatePresence[] = {D, R, D};
constexpr std::string_view kTimeNames[] = {"length", "input"};
constexpr Presence kTimePresence[] = {R, D};
constexpr std::string_view kDateTimeNames[] = {"length", "time_zone_name", "input"};
constexpr Presence kDateTimePresence[] = {R, R, D};
// Shared by the date and date-time input shapes; read_year_input depends on mode being index 0.
constexpr std::string_view kDateInputNames[] = {"mode", "two_digit_year_start"};
constexpr Presence kDateInputPresence[] = {R, D};
constexpr std::string_view kModeName[] = {"mode"};
constexpr std::string_view kUnitName[] = {"unit"};
constexpr std::string_view kListNames[] = {"kind", "length"};
constexpr Presence kListPresence[] = {R, R};
constexpr std::string_view kWidthName[] = {"width"};

// The second text spells out the member count by hand, so it has to change together with the name
// and presence arrays.
constexpr RecordShape kNumberProfileShape{"struct NumberProfile", "struct NumberProfile with 1 element", kInputName,
                                          kDefaultedOne};
constexpr RecordShape kNumberInputShape{"struct NumberInputProfile", "struct NumberInputProfile with 1 element",
                                        kNotationName, kDefaultedOne};
constexpr RecordShape kPercentProfileShape{"struct PercentProfile", "struct PercentProfile with 1 element",
                                           kInputName, kRequiredOne};
constexpr RecordShape kPercentInputShape{"struct PercentInputProfile", "struct PercentInputProfile with 1 element",
                                         kAffixName, kRequiredOne};
constexpr RecordShape kEmptyProfileShape{"struct EmptyProfile", "struct EmptyProfile with 0 elements", {}, {}};
constexpr RecordShape kDateProfileShape{"struct DateProfile", "struct DateProfile with 3 elements", kDateNames,
                                        kDatePresence};
constexpr RecordShape kTimeProfileShape{"struct TimeProfile", "struct TimeProfile with 2 elements", kTimeNames,
                                        kTimePresence};
constexpr RecordShape kDateTimeProfileShape{"struct DateTimeProfile", "struct DateTimeProfile with 3 elements",
                                            kDateTimeNames, kDateTimePresence};
constexpr RecordShape kDateInputShape{"struct DateInputProfile", "struct DateInputProfile with 2 elements",
                                      kDateInputNames, kDateInputPresence};
constexpr RecordShape kTimeInputShape{"struct TimeInputProfile", "struct TimeInputProfile with 1 element",
                                      kModeName, kRequiredOne};
constexpr RecordShape kDateTimeInputShape{"struct DateTimeInputProfile",
                                          "struct DateTimeInputProfile with 2 elements", kDateInputNames,
                                          kDateInputPresence};
constexpr RecordShape kRelativeTimeShape{"struct RelativeTimeProfile", "struct RelativeTimeProfile with 1 element",
                                         kUnitName, kRequiredOne};
constexpr RecordShape kListShape{"struct ListProfile", "struct ListProfile with 2 elements", kListNames,
                                 kListPresence};
constexpr RecordShape kUnitShape{"struct UnitProfile", "struct UnitProfile with 1 element", kWidthName,
                                 kRequiredOne};

// An optional nested record: null is absent.
template <typename T, typename Read>
JsonResult<Unit> read_optional_record(JsonReader& reader, std::optional<T>& slot, Read&& read) {
  // The order matters: null is tested before read is called, and read then continues on the same
  // reader, so it relies on take_null leaving a non-null value in place.
  auto null = take_null(reader);
  if (!null.ok()) return unexpected(std::move(null).error());
  if (null.value()) {
    slot.reset();
    return Unit{};
  }
  return assign(slot, read(reader));
}

// Shared by the two input records of the same shape.
template <typename T>
JsonResult<T> read_year_input(JsonReader& reader, const RecordShape& shape) {
  // Index 0 is mode; the remaining index, 1, is two_digit_year_start, following kDateInputNames. A
  // new member there would need its own branch, or it would be read as a year.
  return read_record_into<T>(reader, shape, [](JsonReader& r, T& record, size_t index) -> JsonResult<Unit> {
    if (index == 0) return assign(record.mode, read_enum<TemporalInputMode>(r, kInputModeTexts));
    auto null = take_null(r);
    if (!null.ok()) return unexpected(std::move(null).error());
    if (null.value()) {
      record.two_digit_year_start.reset();
      return Unit{};
    }
    return assign(record.two_digit_year_start, read_i32(r));
  });
}

// Writes both members even when the year is unset; it then appears as null, which read_year_input
// turns back into no value.
template <typename T>
void write_year_input(const T& input, ByteBuffer& out) {
  JsonObjectWriter object = JsonObjectWriter::open(out);
  support::json_write_string(object.member("mode"), text_of(input.mode));
  ByteBuffer& year = object.member("two_digit_year_start");
  if (input.two_digit_year_start.has_value()) {
    support::json_write_signed(year, *input.two_digit_year_start);
  } else {
    support::json_write_null(year);
  }
  object.close();
}

// These overloads must stay ahead of write_input_member. That template finds them by ordinary
// lookup where it is defined; argument-dependent lookup does not search the unnamed namespace they
// live in.
void write_input(const DateInputProfile& input, ByteBuffer& out) { write_year_input(input, out); }
void write_input(const DateTimeInputProfile& input, ByteBuffer& out) { write_year_input(input, out); }
void write_input(const TimeInputProfile& input, ByteBuffer& out) {
  JsonObjectWriter object = JsonObjectWriter::open(out);
  support::json_write_string(object.member("mode"), text_of(input.mode));
  object.close();
}

// The member "input": the nested input record, or null when the profile has none.
template <typename Input>
void write_input_member(JsonObjectWriter& object, const std::optional<Input>& input) {
  // The key is written in both cases, so an absent input is shown as null and read back by
  // read_optional_record as absent.
  ByteBuffer& out = object.member("input");
  if (input.has_value()) {
    write_input(*input, out);
  } else {
    support::json_write_null(out);
  }
}

template <typename E>
void write_text_member(JsonObjectWriter& object, std::string_view key, E value) {
  support::json_write_string(object.member(key), text_of(value));
}

}  // namespace

// These overloads tie an enumeration to its table for writing; the readers name the table
// themselves when they call read_enum, so the two places must agree.
std::string_view text_of(NumberNotation value) { return text_in(kNotationTexts, value); }
std::string_view text_of(PercentAffix value) { return text_in(kAffixTexts, value); }
std::string_view text_of(DateFields value) { return text_in(kDateFieldsTexts, value); }
std::string_view text_of(TemporalLength value) { return text_in(kLengthTexts, value); }
std::string_view text_of(TimeZoneNameStyle value) { return text_in(kTimeZoneNameTexts, value); }
std::string_view text_of(TemporalInputMode value) { return text_in(kInputModeTexts, value); }
std::string_view text_of(RelativeTimeUnit value) { return text_in(kRelativeUnitTexts, value); }
std::string_view text_of(ListKind value) { return text_in(kListKindTexts, value); }
std::string_view text_of(ListLength value) { return text_in(kListLengthTexts, value); }
std::string_view text_of(UnitWidth value) { return text_in(kUnitWidthTexts, value); }

// The shape has one member, so the index is ignored; with a second member the callback would have
// to branch on it.
JsonResult<NumberInputProfile> number_input_profile_deserialize(JsonReader& reader) {
  return read_record_into<NumberInputProfile>(reader, kNumberInputShape, [](JsonReader& r, auto& record, size_t) {
    return assign(record.notation, read_enum<NumberNotation>(r, kNotationTexts));
  });
}

// The input record is read directly, without the null test that the date and time profiles make.
// It may be left out, though, as kDefaultedOne says.
JsonResult<NumberProfile> number_profile_deserialize(JsonReader& reader) {
  return read_record_into<NumberProfile>(reader, kNumberProfileShape, [](JsonReader& r, auto& record, size_t) {
    return assign(record.input, number_input_profile_deserialize(r));
  });
}

JsonResult<PercentInputProfile> percent_input_profile_deserialize(JsonReader& reader) {
  return read_record_into<PercentInputProfile>(reader, kPercentInputShape, [](JsonReader& r, auto& record, size_t) {
    return assign(record.affix, read_enum<PercentAffix>(r, kAffixTexts));
  });
}

// Both input and its affix are required, so the smallest percent profile is
// {"input":{"affix":"omit"}}, or the same with "required".
JsonResult<PercentProfile> percent_profile_deserialize(JsonReader& reader) {
  return read_record_into<PercentProfile>(reader, kPercentProfileShape, [](JsonReader& r, auto& record, size_t) {
    return assign(record.input, percent_input_profile_deserialize(r));
  });
}

// The callback is there to satisfy read_record_into and does nothing, as the shape has no members.
JsonResult<EmptyProfile> empty_profile_deserialize(JsonReader& reader) {
  return read_record_into<EmptyProfile>(reader, kEmptyProfileShape,
                                    [](JsonReader&, EmptyProfile&, size_t) -> JsonResult<Unit> { return Unit{}; });
}

JsonResult<DateInputProfile> date_input_profile_deserialize(JsonReader& reader) {
  return read_year_input<DateInputProfile>(reader, kDateInputShape);
}

JsonResult<DateTimeInputProfile> datetime_input_profile_deserialize(JsonReader& reader) {
  return read_year_input<DateTimeInputProfile>(reader, kDateTimeInputShape);
}

JsonResult<TimeInputProfile> time_input_profile_deserialize(JsonReader& reader) {
  return read_record_into<TimeInputProfile>(reader, kTimeInputShape, [](JsonReader& r, auto& record, size_t) {
    return assign(record.mode, read_enum<TemporalInputMode>(r, kInputModeTexts));
  });
}

JsonResult<DateProfile> date_profile_deserialize(JsonReader& reader) {
  return read_record_into<DateProfile>(reader, kDateProfileShape,
                                   [](JsonReader& r, DateProfile& record, size_t index) -> JsonResult<Unit> {
                                     // Cases follow kDateNames. A "length" of "long" arrives as
                                     // index 1 and is looked up in kLengthTexts at position 2.
                                     switch (index) {
                                       case 0:
                                         return assign(record.fields, read_enum<DateFields>(r, kDateFieldsTexts));
                                       case 1:
                                         return assign(record.length, read_enum<TemporalLength>(r, kLengthTexts));
                                       default:
                                         return read_optional_record(r, record.input, date_input_profile_deserialize);
                                     }
                                   });
}

JsonResult<TimeProfile> time_profile_deserialize(JsonReader& reader) {
  return read_record_into<TimeProfile>(reader, kTimeProfileShape,
                                   [](JsonReader& r, TimeProfile& record, size_t index) -> JsonResult<Unit> {
                                     if (index == 0) {
                                       return assign(record.length, read_enum<TemporalLength>(r, kLengthTexts));
                                     }
                                     return read_optional_record(r, record.input, time_input_profile_deserialize);
                                   });
}

JsonResult<DateTimeProfile> datetime_profile_deserialize(JsonReader& reader) {
  return read_record_into<DateTimeProfile>(
      reader, kDateTimeProfileShape, [](JsonReader& r, DateTimeProfile& record, size_t index) -> JsonResult<Unit> {
        // Here length comes first, unlike in DateProfile where index 0 is fields, so the cases
        // cannot be copied across.
        switch (index) {
          case 0:
            return assign(record.length, read_enum<TemporalLength>(r, kLengthTexts));
          case 1:
            return assign(record.time_zone_name, read_enum<TimeZoneNameStyle>(r, kTimeZoneNameTexts));
          default:
            return read_optional_record(r, record.input, datetime_input_profile_deserialize);
        }
      });
}

JsonResult<RelativeTimeProfile> relative_time_profile_deserialize(JsonReader& reader) {
  return read_record_into<RelativeTimeProfile>(reader, kRelativeTimeShape, [](JsonReader& r, auto& record, size_t) {
    return assign(record.unit, read_enum<RelativeTimeUnit>(r, kRelativeUnitTexts));
  });
}

JsonResult<ListProfile> list_profile_deserialize(JsonReader& reader) {
  return read_record_into<ListProfile>(reader, kListShape,
                                   [](JsonReader& r, ListProfile& record, size_t index) -> JsonResult<Unit> {
                                     if (index == 0) return assign(record.kind, read_enum<ListKind>(r, kListKindTexts));
                                     // A list length comes from kListLengthTexts, not
                                     // kLengthTexts: "narrow" is index 2 here and does not exist
                                     // in the temporal table.
                                     return assign(record.length, read_enum<ListLength>(r, kListLengthTexts));
                                   });
}

JsonResult<UnitProfile> unit_profile_deserialize(JsonReader& reader) {
  return read_record_into<UnitProfile>(reader, kUnitShape, [](JsonReader& r, auto& record, size_t) {
    return assign(record.width, read_enum<UnitWidth>(r, kUnitWidthTexts));
  });
}

// Writes into an object the caller has opened and must close. It stands outside the unnamed
// namespace, so it has external linkage, unlike write_text_member.
void write_number_notation(JsonObjectWriter& object, NumberNotation notation) {
  write_text_member(object, "notation", notation);
}

void write_percent_affix(JsonObjectWriter& object, PercentAffix affix) { write_text_member(object, "affix", affix); }

// Nests one writer in another: the inner object is opened on the buffer that member("input")
// returns and must be closed before the outer one, or the braces would not nest. NumberNotation
// value 0 gives an input object with notation "decimal".
void profile_serialize(const NumberProfile& profile, ByteBuffer& out) {
  JsonObjectWriter object = JsonObjectWriter::open(out);
  JsonObjectWriter input = JsonObjectWriter::open(object.member("input"));
  write_number_notation(input, profile.input.notation);
  input.close();
  object.close();
}

void profile_serialize(const PercentProfile& profile, ByteBuffer& out) {
  JsonObjectWriter object = JsonObjectWriter::open(out);
  JsonObjectWriter input = JsonObjectWriter::open(object.member("input"));
  write_percent_affix(input, profile.input.affix);
  input.close();
  object.close();
}

// No writer is needed for an object without members; the text matches the empty member list of
// kEmptyProfileShape.
void profile_serialize(const EmptyProfile&, ByteBuffer& out) { out.append("{}"); }

// Members follow the order of kDateNames. Defaulted members are written as well, so the output
// names fields and input even if the text that was read left them out.
void profile_serialize(const DateProfile& profile, ByteBuffer& out) {
  JsonObjectWriter object = JsonObjectWriter::open(out);
  write_text_member(object, "fields", profile.fields);
  write_text_member(object, "length", profile.length);
  write_input_member(object, profile.input);
  object.close();
}

void profile_serialize(const TimeProfile& profile, ByteBuffer& out) {
  JsonObjectWriter object = JsonObjectWriter::open(out);
  write_text_member(object, "length", profile.length);
  write_input_member(object, profile.input);
  object.close();
}

void profile_serialize(const DateTimeProfile& profile, ByteBuffer& out) {
  JsonObjectWriter object = JsonObjectWriter::open(out);
  write_text_member(object, "length", profile.length);
  write_text_member(object, "time_zone_name", profile.time_zone_name);
  write_input_member(object, profile.input);
  object.close();
}

void profile_serialize(const RelativeTimeProfile& profile, ByteBuffer& out) {
  JsonObjectWriter object = JsonObjectWriter::open(out);
  write_text_member(object, "unit", profile.unit);
  object.close();
}

// Both members are required on reading, so leaving out either line would produce a text that
// list_profile_deserialize refuses.
void profile_serialize(const ListProfile& profile, ByteBuffer& out) {
  JsonObjectWriter object = JsonObjectWriter::open(out);
  write_text_member(object, "kind", profile.kind);
  write_text_member(object, "length", profile.length);
  object.close();
}

// kUnitShape requires width, so the member is written even for value 0, which gives "long".
void profile_serialize(const UnitProfile& profile, ByteBuffer& out) {
  JsonObjectWriter object = JsonObjectWriter::open(out);
  write_text_member(object, "width", profile.width);
  object.close();
}

}  // namespace yelmo::i18n
