// CodegenValue and CodegenProgram: the compiler's description of the program it wants (literals,
// calls, tuples, lists and verbatim fragments). A CodegenValue is one such value as a tree that
// owns its texts; a CodegenProgram is a list of values written flat, in output order, the form the
// compiler produces and every host-language back-end renders into source text.
#pragma once

#include <cstdint>
#include <cstring>
#include <forward_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "support/free_nested_lists.h"

namespace yelmo::template_parser {

struct CodegenValue;

// The nested values of a tuple, list or call. Compiled values nest as deeply as the template, so
// dropping a value takes its descendants apart flat (support/free_nested_lists.h) instead of
// recursing through the nested destructors (which a small thread stack would not hold).
// Otherwise a plain vector.
struct CodegenChildren : std::vector<CodegenValue> {
  using std::vector<CodegenValue>::vector;
  using std::vector<CodegenValue>::operator=;
  CodegenChildren() = default;
  CodegenChildren(std::vector<CodegenValue>&& values) noexcept : std::vector<CodegenValue>(std::move(values)) {}
  CodegenChildren(const std::vector<CodegenValue>& values) : std::vector<CodegenValue>(values) {}
  CodegenChildren(const CodegenChildren&) = default;
  CodegenChildren(CodegenChildren&&) noexcept = default;
  CodegenChildren& operator=(const CodegenChildren&) = default;
  CodegenChildren& operator=(CodegenChildren&&) noexcept = default;
  ~CodegenChildren();
};

struct CodegenRaw { std::string text; };     // emitted verbatim
struct CodegenText { std::string text; };    // a string literal for arbitrary text
struct CodegenQuoted { std::string text; };  // a one-line string literal for short names
struct CodegenInt { uint64_t value = 0; };
struct CodegenBool { bool value = false; };
struct CodegenTuple { CodegenChildren items; };
struct CodegenList { CodegenChildren items; };
struct CodegenCall {
  std::string name;
  CodegenChildren args;
};

// The variant order is the kind order: Raw, Text, Quoted, Int, Bool, Tuple, List, Call.
struct CodegenValue {
  std::variant<CodegenRaw, CodegenText, CodegenQuoted, CodegenInt, CodegenBool, CodegenTuple, CodegenList,
               CodegenCall>
      value;
};

namespace codegen_detail {
inline CodegenChildren* children_of(CodegenValue& value) {
  if (auto* tuple = std::get_if<CodegenTuple>(&value.value)) return &tuple->items;
  if (auto* list = std::get_if<CodegenList>(&value.value)) return &list->items;
  if (auto* call = std::get_if<CodegenCall>(&value.value)) return &call->args;
  return nullptr;
}
}  // namespace codegen_detail

// Without asking for memory: values are also dropped while an allocation failure unwinds.
inline CodegenChildren::~CodegenChildren() { support::free_nested_lists(*this, codegen_detail::children_of); }

// --- Flat programs ------------------------------------------------------------------------------

// One step of a flat program. Leaves are one step; a tuple, list or call is its Open step, the
// steps of its items and its Close step.
enum class CodegenStepKind : uint8_t {
  Raw,
  Text,
  Quoted,
  Int,
  Bool,
  OpenTuple,
  OpenList,
  OpenCall,
  CloseTuple,
  CloseList,
  CloseCall
};

struct CodegenStep {
  union {
    const char* data;  // Raw, Text, Quoted: the text; the name of an OpenCall
    uint64_t number;   // Int and Bool
  };
  uint32_t size = 0;  // of the text
  CodegenStepKind kind = CodegenStepKind::Raw;
  // A Text that continues the Text step right before it: the two are one literal whose text is
  // their texts joined (the compiler's merged runs of markup).
  bool joined = false;

  std::string_view text() const { return {data, size}; }
};
static_assert(sizeof(CodegenStep) == 16);

// Copies `bytes` bytes, a few at most (a merged text), without a call: fixed-size copies that
// overlap where the length is not a multiple.
inline void copy_short(char* to, const char* from, size_t bytes) {
  if (bytes >= 8) {
    for (size_t done = 0; done + 8 < bytes; done += 8) std::memcpy(to + done, from + done, 8);
    std::memcpy(to + bytes - 8, from + bytes - 8, 8);
  } else if (bytes >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + bytes - 4, from + bytes - 4, 4);
  } else if (bytes != 0) {
    to[0] = from[0];
    if (bytes > 1) to[1] = from[1];
    if (bytes > 2) to[2] = from[2];
  }
}

// The storage of a program's merged texts: blocks that never move (so views into them stay valid,
// moves of the program included), filled from the front.
class MergedTexts {
 public:
  MergedTexts() = default;
  MergedTexts(MergedTexts&& other) noexcept
      : blocks_(std::move(other.blocks_)),
        at_(std::exchange(other.at_, nullptr)),
        end_(std::exchange(other.end_, nullptr)) {}
  MergedTexts& operator=(MergedTexts&& other) noexcept {
    blocks_ = std::move(other.blocks_);
    at_ = std::exchange(other.at_, nullptr);
    end_ = std::exchange(other.end_, nullptr);
    return *this;
  }

  // Where `bytes` (at least one) more bytes go to extend the text that ends at `text_end`, when
  // that text is the last one taken and its block has the room; else null. (Only a text taken
  // here can end where the free room starts: the byte before it was taken last.)
  char* append_at(const char* text_end, size_t bytes) {
    if (at_ == nullptr || text_end != at_ || static_cast<size_t>(end_ - at_) < bytes) return nullptr;
    char* at = at_;
    at_ += bytes;
    return at;
  }
  // Fresh room for `bytes` bytes (at least one, at most a block).
  char* take(size_t bytes) {
    if (at_ == nullptr || static_cast<size_t>(end_ - at_) < bytes) {
      blocks_.push_back(std::unique_ptr<char[]>(new char[kBlock]));  // left uninitialised: written before read
      at_ = blocks_.back().get();
      end_ = at_ + kBlock;
    }
    char* at = at_;
    at_ += bytes;
    return at;
  }

 private:
  static constexpr size_t kBlock = 16384;

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* at_ = nullptr;  // the free room of the last block
  char* end_ = nullptr;
};

// A list of values written flat. The texts are views: into storage that outlives the program (the
// compiled template, string literals) or into the program's own kept texts. Flat, so that neither
// rendering nor freeing goes down the nesting of the values.
class CodegenProgram {
 public:
  void raw(std::string_view text) { leaf(CodegenStepKind::Raw, text); }
  void text(std::string_view text) { leaf(CodegenStepKind::Text, text); }
  void quoted(std::string_view text) { leaf(CodegenStepKind::Quoted, text); }
  void integer(uint64_t value) { number(CodegenStepKind::Int, value); }
  void boolean(bool value) { number(CodegenStepKind::Bool, value ? 1 : 0); }
  void open_tuple() { number(CodegenStepKind::OpenTuple, 0); }
  void open_list() { number(CodegenStepKind::OpenList, 0); }
  void open_call(std::string_view name) { leaf(CodegenStepKind::OpenCall, name); }
  void close_tuple() { number(CodegenStepKind::CloseTuple, 0); }
  void close_list() { number(CodegenStepKind::CloseList, 0); }
  void close_call() { number(CodegenStepKind::CloseCall, 0); }
  // A Text item of a body list: joins a Text item written right before it into one literal. (An
  // item that is a tuple, list or call ends with its Close step, so a Text step right before is
  // always an item of the same list.) Short pieces of one literal (the tags and attributes of
  // static markup) are copied together into that step instead (up to kMergedText bytes), which
  // renders the same; an empty piece adds nothing to it.
  void body_text(std::string_view text) {
    if (steps_.empty() || steps_.back().kind != CodegenStepKind::Text) return leaf(CodegenStepKind::Text, text);
    if (text.empty()) return;
    CodegenStep& last = steps_.back();
    const size_t total = last.size + text.size();
    if (total > kMergedText) {
      leaf(CodegenStepKind::Text, text);
      steps_.back().joined = true;
      return;
    }
    char* at = merged_.append_at(last.data + last.size, text.size());
    if (at == nullptr) at = restart_merge(last, text.size());
    copy_short(at, text.data(), text.size());
    last.size = static_cast<uint32_t>(total);
    text_bytes_ += text.size();
  }
  // `text` kept by the program; the view stays valid as long as the program (moves included).
  std::string_view keep(std::string text) {
    kept_.push_front(std::move(text));
    return kept_.front();
  }

  // Keeps `object` alive as long as the program, for the views into it.
  void hold(std::shared_ptr<const void> object) { held_.push_front(std::move(object)); }

  // Room for `count` steps in all, made before a walk whose size is known roughly.
  void reserve(size_t count) { steps_.reserve(count); }

  const std::vector<CodegenStep>& steps() const { return steps_; }
  bool empty() const { return steps_.empty(); }
  // The bytes of all texts of the steps (a lower bound of the rendered size).
  size_t text_bytes() const { return text_bytes_; }

 private:
  void leaf(CodegenStepKind kind, std::string_view text) {
    CodegenStep& step = steps_.emplace_back();
    step.data = text.data();
    step.size = static_cast<uint32_t>(text.size());
    step.kind = kind;
    text_bytes_ += text.size();
  }
  void number(CodegenStepKind kind, uint64_t value) {
    CodegenStep& step = steps_.emplace_back();
    step.number = value;
    step.kind = kind;
  }

  // Copies the text of `last` to fresh room with `more` bytes after it, there to be merged with
  // it; returns where those go.
  [[gnu::noinline]] char* restart_merge(CodegenStep& last, size_t more) {
    char* start = merged_.take(last.size + more);
    copy_short(start, last.data, last.size);
    last.data = start;
    return start + last.size;
  }

  static constexpr size_t kMergedText = 64;  // longer texts stay views, unmerged

  std::vector<CodegenStep> steps_;
  MergedTexts merged_;
  std::forward_list<std::string> kept_;  // nodes never move, so views into them stay valid
  std::forward_list<std::shared_ptr<const void>> held_;
  size_t text_bytes_ = 0;
};

// Writes `value` at the end of `program` (views into `value`'s texts, which must outlive it),
// walking the tree with a work list.
inline void append_codegen_value(CodegenProgram& program, const CodegenValue& value) {
  struct Step {
    const CodegenValue* value;  // null: close the container `close` names
    CodegenStepKind close;
  };
  std::vector<Step> pending{{&value, CodegenStepKind::Raw}};
  auto push_items = [&](const std::vector<CodegenValue>& items, CodegenStepKind close) {
    pending.push_back({nullptr, close});
    for (size_t i = items.size(); i-- > 0;) pending.push_back({&items[i], CodegenStepKind::Raw});
  };
  while (!pending.empty()) {
    const Step step = pending.back();
    pending.pop_back();
    if (step.value == nullptr) {
      if (step.close == CodegenStepKind::CloseTuple) program.close_tuple();
      if (step.close == CodegenStepKind::CloseList) program.close_list();
      if (step.close == CodegenStepKind::CloseCall) program.close_call();
      continue;
    }
    const auto& v = step.value->value;
    if (const auto* raw = std::get_if<CodegenRaw>(&v)) {
      program.raw(raw->text);
    } else if (const auto* text = std::get_if<CodegenText>(&v)) {
      program.text(text->text);
    } else if (const auto* quoted = std::get_if<CodegenQuoted>(&v)) {
      program.quoted(quoted->text);
    } else if (const auto* integer = std::get_if<CodegenInt>(&v)) {
      program.integer(integer->value);
    } else if (const auto* boolean = std::get_if<CodegenBool>(&v)) {
      program.boolean(boolean->value);
    } else if (const auto* tuple = std::get_if<CodegenTuple>(&v)) {
      program.open_tuple();
      push_items(tuple->items, CodegenStepKind::CloseTuple);
    } else if (const auto* list = std::get_if<CodegenList>(&v)) {
      program.open_list();
      push_items(list->items, CodegenStepKind::CloseList);
    } else if (const auto* call = std::get_if<CodegenCall>(&v)) {
      program.open_call(call->name);
      push_items(call->args, CodegenStepKind::CloseCall);
    }
  }
}

}  // namespace yelmo::template_parser
