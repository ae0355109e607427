// TaggedArg: the wire form of one message argument, a wire type and a value, both texts. The
// arguments JSON of message resolution is an object from argument name to TaggedArg, each written
// {"type":...,"value":...} (members in any order, no others) or as the array [type, value]; a
// name met twice keeps its last value. Resolution reads it; rich resolution writes it back with
// its Slot markers added.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "support/json_reader.h"

namespace yelmo::i18n::runtime {

struct TaggedArg {
  std::string type;
  std::string value;
  bool operator==(const TaggedArg&) const = default;
};

using TaggedArgs = std::map<std::string, TaggedArg, std::less<>>;

// Reads one whole arguments document (white space around it allowed, nothing else after it).
support::JsonResult<TaggedArgs> read_tagged_args_json(std::string_view json);

// Writes the arguments compactly in name order: {"name":{"type":...,"value":...},...}.
std::string write_tagged_args_json(const TaggedArgs& args);

}  // namespace yelmo::i18n::runtime
