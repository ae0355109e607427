// The reading rules shared by every catalog record (format profiles, the registry, the compiled
// artifact, request elements), over the strict JSON reader:
//
// - A record is a JSON object of its members in any order (keyed form) or a JSON array of its
//   member values in declared order (positional form); anything else is "invalid type: {found},
//   expected {record text}".
// - Keyed form: a key met twice is "duplicate field `{key}`" and, in a strict record, an unknown
//   key is "unknown field `{key}`, expected {key list}"; both are refused on the key, before its
//   value is read. Lenient records skip an unknown key with its whole value. At the closing brace
//   the first required member that did not occur, in declared order, is "missing field `{key}`".
// - Positional form: values may be left off at the end only where a member has a default; the
//   first left-off member without one is "invalid length {its index}, expected {positional text}".
//   More values than members are "trailing characters" (or "trailing comma").
// - An enumerated value is a JSON string naming a variant, or an object whose one member is named
//   by a variant and holds null.
//
// Every reader leaves the record it fills partly written on failure; callers discard it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "support/json_reader.h"

namespace yelmo::i18n {

using support::JsonError;
using support::JsonReader;
using support::JsonResult;
using support::Unit;

// What a member takes when the input leaves it out.
enum class Presence : uint8_t {
  kRequired,          // keyed form: missing field; positional form: invalid length
  kDefaulted,         // both forms: the member keeps the value the caller set before reading
  kOptionalInObject,  // keyed form: keeps the caller's value (absent); positional form: required
};

enum class UnknownKeys : uint8_t { kRefuse, kSkip };

struct RecordShape {
  std::string_view expecting;   // "struct DateProfile"
  std::string_view positional;  // "struct DateProfile with 3 elements"
  std::span<const std::string_view> names;
  std::span<const Presence> presence;  // one per name
  UnknownKeys unknown = UnknownKeys::kRefuse;
};

// Reads member `index` of a record at the reader's position.
using MemberReader = JsonResult<Unit> (*)(void* context, JsonReader& reader, size_t index);
JsonResult<Unit> read_record_with(JsonReader& reader, const RecordShape& shape, MemberReader read_member,
                                  void* context);

// Reads one record of `shape`; `read_member(reader, index)` reads the value of member `index`
// into the caller's record, which holds its defaults beforehand.
template <typename ReadMember>
JsonResult<Unit> read_record(JsonReader& reader, const RecordShape& shape, ReadMember&& read_member) {
  using Callable = std::remove_reference_t<ReadMember>;
  return read_record_with(
      reader, shape,
      [](void* context, JsonReader& r, size_t index) { return (*static_cast<Callable*>(context))(r, index); },
      &read_member);
}

// Reads one record of `shape` into a default-initialised T: `member(reader, record, index)` reads
// the value of member `index` into it, so members left out keep T's defaults.
template <typename T, typename Member>
JsonResult<T> read_record_into(JsonReader& reader, const RecordShape& shape, Member&& member) {
  T record{};
  auto r = read_record(reader, shape, [&](JsonReader& rr, size_t index) { return member(rr, record, index); });
  if (!r.ok()) return support::unexpected(std::move(r).error());
  return record;
}

// Reads an enumerated value: the index of the variant in `names`.
JsonResult<size_t> read_variant(JsonReader& reader, std::span<const std::string_view> names);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_list(std::span<const std::string_view> names);

// "invalid type: {found}, expected {expected}" for the value at the reader's position, which is
// read when it is a scalar (a syntax failure inside it is returned instead).
JsonError invalid_type(JsonReader& reader, std::string_view expected);

// Member values.
JsonResult<std::string> read_text(JsonReader& reader);
JsonResult<std::optional<std::string>> read_optional_text(JsonReader& reader);
JsonResult<bool> read_boolean(JsonReader& reader);
// A non-negative JSON integer no larger than `max`; `type_name` fills the expected text.
JsonResult<uint64_t> read_unsigned(JsonReader& reader, uint64_t max, std::string_view type_name);
JsonResult<int64_t> read_signed(JsonReader& reader, int64_t min, int64_t max, std::string_view type_name);
JsonResult<size_t> read_size(JsonReader& reader);
JsonResult<uint32_t> read_u32(JsonReader& reader);
JsonResult<int32_t> read_i32(JsonReader& reader);

// True (and the null consumed) when the next value is null.
JsonResult<bool> take_null(JsonReader& reader);

// A JSON object of free text keys; a key met twice keeps the value met last.
template <typename T, typename ReadValue>
JsonResult<Unit> read_map(JsonReader& reader, std::map<std::string, T>& out, ReadValue&& read_value) {
  auto kind = reader.peek_kind();
  if (!kind.ok()) return support::unexpected(std::move(kind).error());
  if (kind.value() != support::JsonKind::kObject) return support::unexpected(invalid_type(reader, "a map"));
  if (auto r = reader.begin_object(); !r.ok()) return r;
  std::string key;
  while (true) {
    auto more = reader.next_key(key);
    if (!more.ok()) return support::unexpected(std::move(more).error());
    if (!more.value()) return Unit{};
    if (auto r = reader.value_separator(); !r.ok()) return r;
    auto value = read_value(reader);
    if (!value.ok()) return support::unexpected(std::move(value).error());
    out.insert_or_assign(key, std::move(value).value());
  }
}

// A JSON array whose elements are read in order.
template <typename T, typename ReadValue>
JsonResult<Unit> read_sequence(JsonReader& reader, std::vector<T>& out, ReadValue&& read_value) {
  auto kind = reader.peek_kind();
  if (!kind.ok()) return support::unexpected(std::move(kind).error());
  if (kind.value() != support::JsonKind::kArray) return support::unexpected(invalid_type(reader, "a sequence"));
  if (auto r = reader.begin_array(); !r.ok()) return r;
  while (true) {
    auto more = reader.next_element();
    if (!more.ok()) return support::unexpected(std::move(more).error());
    if (!more.value()) return Unit{};
    auto value = read_value(reader);
    if (!value.ok()) return support::unexpected(std::move(value).error());
    out.push_back(std::move(value).value());
  }
}

// The same two, giving the map or list itself.
template <typename T, typename ReadValue>
JsonResult<std::map<std::string, T>> read_map_value(JsonReader& reader, ReadValue&& read_value) {
  std::map<std::string, T> out;
  if (auto r = read_map(reader, out, read_value); !r.ok()) return support::unexpected(std::move(r).error());
  return out;
}
template <typename T, typename ReadValue>
JsonResult<std::vector<T>> read_sequence_value(JsonReader& reader, ReadValue&& read_value) {
  std::vector<T> out;
  if (auto r = read_sequence(reader, out, read_value); !r.ok()) return support::unexpected(std::move(r).error());
  return out;
}

// Stores a member reader's value into `slot`, passing its error on.
template <typename T, typename U>
JsonResult<Unit> assign(T& slot, JsonResult<U> value) {
  if (!value.ok()) return support::unexpected(std::move(value).error());
  slot = std::move(value).value();
  return Unit{};
}

}  // namespace yelmo::i18n
