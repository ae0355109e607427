// The shared record-reading rules (json_records.h).
#include "i18n/json_records.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "support/debug_form.h"

namespace yelmo::i18n {
namespace {

using support::JsonKind;
using support::JsonNumber;
using support::unexpected;

// Reads records, variants, text and integers from the strict JSON reader and words the failures.
// The typical reader peeks at the kind of the next value, refuses a wrong one through the shared
// type message, and then reads it. Records are walked by one loop that knows only names and
// presence rules and calls back with a member's index for each value. The sized integer readers
// pass their limits to a range check, which relies on a common integer reader. The first failure
// is returned at once, with the input partly read.
constexpr std::string_view kExpectedValue = "expected value";

// The found part of an invalid-type or invalid-value message for a number.
std::string describe_number(const JsonNumber& number) {
  switch (number.form) {
    case JsonNumber::Form::kUnsigned:
      return "integer `" + std::to_string(number.unsigned_value) + "`";
    case JsonNumber::Form::kSigned:
      return "integer `" + std::to_string(number.signed_value) + "`";
    case JsonNumber::Form::kFloat:
      break;
  }
  // Shortest text that reads back as the same double, never in exponent form, and always with a
  // fraction part so that it shows as floating point ("2.0").
  char digits[400];
  // The longest doubles take well under 400 characters in fixed form, even the smallest ones with
  // their 300-odd leading zeros.
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number.float_value, std::chars_format::fixed);
  std::string text = ec == std::errc() ? std::string(digits, end) : std::string("NaN");
  // The fixed form of 1000.0 is "1000", which becomes "1000.0"; 0.5 already has its point and
  // stays as it is.
  if (text.find('.') == std::string::npos) text += ".0";
  return "floating point `" + text + "`";
}

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

}  // namespace

// No names give an empty text, which is why read_record_with words the case of a record without
// members itself.
std::string expected_list(std::span<const std::string_view> names) {
  std::string out;
  if (names.size() > 2) out = "one of ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i != 0) out += names.size() == 2 ? " or " : ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

// A scalar is read before the message is built, so that its value can be quoted: 5 where text is
// wanted gives "invalid type: integer `5`, expected a string".
JsonError invalid_type(JsonReader& reader, std::string_view expected) {
  const auto with = [&](const std::string& found) {
    return reader.error("invalid type: " + found + ", expected " + std::string(expected));
  };
  auto kind = reader.peek_kind();
  if (!kind.ok()) return std::move(kind).error();
  switch (kind.value()) {
    case JsonKind::kNull: {
      if (auto r = reader.read_null(); !r.ok()) return std::move(r).error();
      return with("null");
    }
    case JsonKind::kBool: {
      auto value = reader.read_bool();
      if (!value.ok()) return std::move(value).error();
      return with(value.value() ? "boolean `true`" : "boolean `false`");
    }
    case JsonKind::kNumber: {
      auto number = reader.read_number();
      if (!number.ok()) return std::move(number).error();
      return with(describe_number(number.value()));
    }
    case JsonKind::kString: {
      auto text = reader.read_string();
      if (!text.ok()) return std::move(text).error();
      std::string found = "string ";
      support::append_debug_text(found, text.value());
      return with(found);
    }
    // Arrays and objects are only named, not read, so the error is raised with the reader still in
    // front of them.
    case JsonKind::kArray:
      return reader.peek_error("invalid type: sequence, expected " + std::string(expected));
    case JsonKind::kObject:
      return reader.peek_error("invalid type: map, expected " + std::string(expected));
  }
  return with("value");
}

// The caller's member reader gets only an index into shape.names, so its numbering must follow
// that order, and shape.presence must be as long as shape.names.
JsonResult<Unit> read_record_with(JsonReader& reader, const RecordShape& shape, MemberReader read_member,
                                  void* context) {
  auto kind = reader.peek_kind();
  if (!kind.ok()) return unexpected(std::move(kind).error());
  const size_t count = shape.names.size();
  if (kind.value() == JsonKind::kObject) {
    if (auto r = reader.begin_object(); !r.ok()) return r;
    // One flag per declared member serves both checks: a second occurrence while reading, and a
    // missing member at the end.
    std::vector<bool> seen(count, false);
    std::string key;
    while (true) {
      auto more = reader.next_key(key);
      if (!more.ok()) return unexpected(std::move(more).error());
      if (!more.value()) break;
      size_t index = 0;
      while (index < count && shape.names[index] != key) ++index;
      if (index == count) {
        // Skipped keys have no flag, so an unknown key may occur repeatedly in a lenient record.
        if (shape.unknown == UnknownKeys::kSkip) {
          if (auto r = reader.value_separator(); !r.ok()) return r;
          if (auto r = reader.skip_value(); !r.ok()) return r;
          continue;
        }
        std::string message = "unknown field `" + key + "`, ";
        message += count == 0 ? "there are no fields" : "expected " + expected_list(shape.names);
        return unexpected(reader.error(std::move(message)));
      }
      // Tested before the value is read, so a repeated key cannot overwrite what the first one
      // stored.
      if (seen[index]) return unexpected(reader.error("duplicate field `" + key + "`"));
      seen[index] = true;
      if (auto r = reader.value_separator(); !r.ok()) return r;
      if (auto r = read_member(context, reader, index); !r.ok()) return r;
    }
    for (size_t i = 0; i < count; ++i) {
      // Both other kinds of presence pass here, and the member keeps what the caller put there.
      if (!seen[i] && shape.presence[i] == Presence::kRequired) {
        return unexpected(reader.error(missing_field(shape.names[i])));
      }
    }
    return Unit{};
  }
  if (kind.value() == JsonKind::kArray) {
    if (auto r = reader.begin_array(); !r.ok()) return r;
    bool ended = false;
    for (size_t i = 0; i < count; ++i) {
      // Once the end has been met the reader is not asked for another element; the remaining turns
      // only check whether each member may be left out. With three members and the input [1,2],
      // the turn for index 2 meets the end: it passes if that member is defaulted, otherwise the
      // error is "invalid length 2".
      if (!ended) {
        auto more = reader.next_element();
        if (!more.ok()) return unexpected(std::move(more).error());
        ended = !more.value();
      }
      if (ended) {
        if (shape.presence[i] == Presence::kDefaulted) continue;
        return unexpected(
            reader.error("invalid length " + std::to_string(i) + ", expected " + std::string(shape.positional)));
      }
      if (auto r = read_member(context, reader, i); !r.ok()) return r;
    }
    // If the end was met in the loop, the array is already finished. Otherwise every member had a
    // value and the closing bracket is still to be read, which is where a surplus value is
    // refused.
    if (ended) return Unit{};
    return reader.end_array();
  }
  return unexpected(invalid_type(reader, shape.expecting));
}

// Both accepted forms, "a" and {"a":null}, end in the same name lookup and give the same index.
JsonResult<size_t> read_variant(JsonReader& reader, std::span<const std::string_view> names) {
  const auto find = [&](const std::string& text) -> JsonResult<size_t> {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == text) return i;
    }
    return unexpected(reader.error("unknown variant `" + text + "`, expected " + expected_list(names)));
  };
  auto kind = reader.peek_kind();
  if (!kind.ok()) return unexpected(std::move(kind).error());
  if (kind.value() == JsonKind::kString) {
    auto text = reader.read_string();
    if (!text.ok()) return unexpected(std::move(text).error());
    return find(text.value());
  }
  if (kind.value() != JsonKind::kObject) return unexpected(reader.peek_error(std::string(kExpectedValue)));
  // The object form: exactly one member, named by the variant, holding null.
  if (auto r = reader.begin_object(); !r.ok()) return unexpected(std::move(r).error());
  std::string key;
  // An empty object is refused here, so the next_key call below has a key to read and its "no more
  // keys" result needs no handling.
  if (reader.peek_byte() != '"') return unexpected(reader.peek_error(std::string(kExpectedValue)));
  auto more = reader.next_key(key);
  if (!more.ok()) return unexpected(std::move(more).error());
  // The name is looked up before the value is read, so an unknown variant is reported ahead of a
  // wrong value.
  auto index = find(key);
  if (!index.ok()) return index;
  if (auto r = reader.value_separator(); !r.ok()) return unexpected(std::move(r).error());
  auto kind_of_value = reader.peek_kind();
  if (!kind_of_value.ok()) return unexpected(std::move(kind_of_value).error());
  if (kind_of_value.value() != JsonKind::kNull) return unexpected(invalid_type(reader, "unit"));
  if (auto r = reader.read_null(); !r.ok()) return unexpected(std::move(r).error());
  // A second member is refused here, since a comma stands where the closing brace must be.
  if (reader.peek_byte() != '}') return unexpected(reader.peek_error(std::string(kExpectedValue)));
  if (auto r = reader.end_object(); !r.ok()) return unexpected(std::move(r).error());
  return index;
}

// On false nothing has been consumed, so the caller can go on to read the same value as another
// type.
JsonResult<bool> take_null(JsonReader& reader) {
  auto kind = reader.peek_kind();
  if (!kind.ok()) return unexpected(std::move(kind).error());
  if (kind.value() != JsonKind::kNull) return false;
  if (auto r = reader.read_null(); !r.ok()) return unexpected(std::move(r).error());
  return true;
}

JsonResult<std::string> read_text(JsonReader& reader) {
  auto kind = reader.peek_kind();
  if (!kind.ok()) return unexpected(std::move(kind).error());
  if (kind.value() != JsonKind::kString) return unexpected(invalid_type(reader, "a string"));
  return reader.read_string();
}

JsonResult<std::optional<std::string>> read_optional_text(JsonReader& reader) {
  // Null has to be tried first, because read_text would refuse it as an invalid type.
  auto null = take_null(reader);
  if (!null.ok()) return unexpected(std::move(null).error());
  if (null.value()) return std::optional<std::string>();
  auto text = read_text(reader);
  if (!text.ok()) return unexpected(std::move(text).error());
  return std::optional<std::string>(std::move(text).value());
}

JsonResult<bool> read_boolean(JsonReader& reader) {
  auto kind = reader.peek_kind();
  if (!kind.ok()) return unexpected(std::move(kind).error());
  if (kind.value() != JsonKind::kBool) return unexpected(invalid_type(reader, "a boolean"));
  return reader.read_bool();
}

namespace {

// Reads a JSON integer; a float or another kind is an invalid type against `type_name`.
JsonResult<JsonNumber> read_integer(JsonReader& reader, std::string_view type_name) {
  auto kind = reader.peek_kind();
  if (!kind.ok()) return unexpected(std::move(kind).error());
  if (kind.value() != JsonKind::kNumber) return unexpected(invalid_type(reader, type_name));
  auto number = reader.read_number();
  if (!number.ok()) return number;
  // The number has already been consumed, so the message is built from it here; invalid_type would
  // look at whatever follows. A float is refused whatever its value, even a whole one.
  if (number.value().form == JsonNumber::Form::kFloat) {
    return unexpected(reader.error("invalid type: " + describe_number(number.value()) + ", expected " +
                                   std::string(type_name)));
  }
  return number;
}

// For an integer of the right kind but outside the range; the wording differs from that of a wrong
// type.
JsonError invalid_value(JsonReader& reader, const JsonNumber& number, std::string_view type_name) {
  return reader.error("invalid value: " + describe_number(number) + ", expected " + std::string(type_name));
}

}  // namespace

JsonResult<uint64_t> read_unsigned(JsonReader& reader, uint64_t max, std::string_view type_name) {
  auto number = read_integer(reader, type_name);
  if (!number.ok()) return unexpected(std::move(number).error());
  const JsonNumber& n = number.value();
  // The form is tested first, so a negative number such as -1 is refused without looking at its
  // unsigned field. For read_u32, 4294967296 is one above the limit and gives "invalid value:
  // integer `4294967296`, expected u32".
  if (n.form != JsonNumber::Form::kUnsigned || n.unsigned_value > max) {
    return unexpected(invalid_value(reader, n, type_name));
  }
  return n.unsigned_value;
}

JsonResult<int64_t> read_signed(JsonReader& reader, int64_t min, int64_t max, std::string_view type_name) {
  auto number = read_integer(reader, type_name);
  if (!number.ok()) return unexpected(std::move(number).error());
  const JsonNumber& n = number.value();
  if (n.form == JsonNumber::Form::kUnsigned) {
    // Compared as unsigned before the cast, so a number beyond the int64_t range cannot wrap to a
    // negative one. Only max is tested on this branch, so callers must pass a max that is not
    // negative and a min no greater than zero. For read_i32, 2147483648 is refused here.
    if (n.unsigned_value > static_cast<uint64_t>(max)) return unexpected(invalid_value(reader, n, type_name));
    return static_cast<int64_t>(n.unsigned_value);
  }
  if (n.signed_value < min || n.signed_value > max) return unexpected(invalid_value(reader, n, type_name));
  return n.signed_value;
}

JsonResult<size_t> read_size(JsonReader& reader) {
  auto value = read_unsigned(reader, std::numeric_limits<size_t>::max(), "usize");
  if (!value.ok()) return unexpected(std::move(value).error());
  // The limit passed above is the target type's own maximum, so the cast loses nothing; read_u32
  // and read_i32 narrow by the same rule.
  return static_cast<size_t>(value.value());
}

JsonResult<uint32_t> read_u32(JsonReader& reader) {
  auto value = read_unsigned(reader, std::numeric_limits<uint32_t>::max(), "u32");
  if (!value.ok()) return unexpected(std::move(value).error());
  return static_cast<uint32_t>(value.value());
}

JsonResult<int32_t> read_i32(JsonReader& reader) {
  auto value =
      read_signed(reader, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), "i32");
  if (!value.ok()) return unexpected(std::move(value).error());
  return static_cast<int32_t>(value.value());
}

}  // namespace yelmo::i18n
