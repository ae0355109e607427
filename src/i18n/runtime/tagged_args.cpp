// Reading and writing the arguments JSON (tagged_args.h).
#include "i18n/runtime/tagged_args.h"

#include "i18n/json_records.h"
#include "support/json_writer.h"

namespace yelmo::i18n::runtime {
namespace {

// The order matters: read_tagged_arg receives the position in this list as its index, 0 for the
// type and 1 for the value.
constexpr std::string_view kTaggedArgNames[] = {"type", "value"};
constexpr Presence kTaggedArgPresence[] = {Presence::kRequired, Presence::kRequired};
constexpr RecordShape kTaggedArgShape{"struct TaggedArg", "struct TaggedArg with 2 elements", kTaggedArgNames,
                                      kTaggedArgPresence, UnknownKeys::kRefuse};

JsonResult<TaggedArg> read_tagged_arg(JsonReader& reader) {
  return read_record_into<TaggedArg>(reader, kTaggedArgShape, [](JsonReader& r, TaggedArg& arg, size_t index) {
    return assign(index == 0 ? arg.type : arg.value, read_text(r));
  });
}

}  // namespace

support::JsonResult<TaggedArgs> read_tagged_args_json(std::string_view json) {
  JsonReader reader(json);
  // The reader fills a map with the default ordering, while TaggedArgs compares transparently and
  // is a different type, so the entries are transferred at the end. The values are moved, but the
  // keys are const in a map and get copied.
  std::map<std::string, TaggedArg> read;
  if (auto r = read_map(reader, read, read_tagged_arg); !r.ok()) return support::unexpected(std::move(r).error());
  // Without this check, content after the object would be silently accepted.
  if (auto end = reader.expect_end(); !end.ok()) return support::unexpected(std::move(end).error());
  return TaggedArgs(std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
}

std::string write_tagged_args_json(const TaggedArgs& args) {
  support::ByteBuffer out(64 + 64 * args.size());
  auto object = support::JsonObjectWriter::open(out);
  for (const auto& [name, arg] : args) {
    support::ByteBuffer& value = object.member(name);
    auto tagged = support::JsonObjectWriter::open(value);
    support::json_write_string(tagged.member("type"), arg.type);
    support::json_write_string(tagged.member("value"), arg.value);
    // Each inner object is closed before the next member is opened, since both write into one
    // buffer.
    tagged.close();
  }
  object.close();
  return std::string(out.view());
}

}  // namespace yelmo::i18n::runtime
