// Token pairs: the result of a successful match. The matcher builds one flat queue of tokens, a
// start token when a rule begins and an end token when it succeeds, the start linked to its end; a
// pair is a view of one start token, and its inner pairs are the pairs whose tokens lie between
// its own two. Pairs are ranges into the matched input, which is never copied.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "peg/line_col.h"
#include "peg/rule_id.h"

namespace yelmo::peg {

// One entry of the token queue, eight bytes: its position and a link, which for a start token is
// the index of its end token and for an end token is the rule. Walks only ever go from a start
// token to its end token (the rule, the end, the next sibling just after it), never back.
struct QueueToken {
  uint32_t pos;
  uint32_t link;
};

// The token queue of one match: an array that grows by doubling, whose slots are written before
// they are read (none is initialised ahead), so appending is one capacity test and one store, and
// giving tokens back on backtracking only lowers the size. Move-only.
class TokenQueue {
 public:
  TokenQueue() = default;
  TokenQueue(TokenQueue&& other) noexcept
      : data_(std::move(other.data_)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  TokenQueue& operator=(TokenQueue&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }

  size_t size() const { return size_; }
  void reserve(size_t capacity) {
    if (capacity > capacity_) reallocate(capacity);
  }
  void push_back(const QueueToken& token) {
    if (size_ == capacity_) reallocate(capacity_ * 2 + 16);
    data_[size_++] = token;
  }
  // Room for `count` more tokens, which the caller writes before reading any.
  QueueToken* append(size_t count) {
    if (capacity_ - size_ < count) reallocate(std::max(capacity_ * 2, size_ + count));
    QueueToken* out = data_.get() + size_;
    size_ += count;
    return out;
  }
  // Drops the tokens from `size` on (size <= size()).
  void truncate(size_t size) { size_ = size; }

  QueueToken& operator[](size_t index) { return data_[index]; }
  const QueueToken& operator[](size_t index) const { return data_[index]; }

 private:
  // Out of line and cold: the rule functions that append keep small frames.
  [[gnu::noinline, gnu::cold]] void reallocate(size_t capacity) {
    auto grown = std::make_unique_for_overwrite<QueueToken[]>(capacity);
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_ * sizeof(QueueToken));
    data_ = std::move(grown);
    capacity_ = capacity;
  }

  std::unique_ptr<QueueToken[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// The queue and the input of one match, shared read-only by all its pairs.
struct MatchData {
  TokenQueue queue;
  std::string_view input;
  RuleNames names;
};

class Pairs;

// A view of one pair. Valid while the Match it came from (and the input) lives.
class Pair {
 public:
  Pair(const MatchData* data, uint32_t start_token) : data_(data), index_(start_token) {}

  RuleId rule_id() const { return static_cast<RuleId>(end_token().link); }
  template <typename Rule>
  Rule rule() const {
    return static_cast<Rule>(rule_id());
  }
  std::string_view rule_name() const { return data_->names[rule_id()]; }

  // Half-open byte range into the matched input.
  uint32_t start() const { return data_->queue[index_].pos; }
  uint32_t end() const { return end_token().pos; }
  std::string_view text() const { return data_->input.substr(start(), end() - start()); }
  // Line and column of the start (linear in the start offset; callers that ask for many
  // positions keep their own index).
  LineCol line_col() const { return line_col_at(data_->input, start()); }

  // The inner pairs, in text order.
  inline Pairs inner() const;

  // Compact form of the pair tree: "rule@start..end", followed by the inner pairs between
  // brackets, separated by ", " (for example "template@0..2[template_element@0..2[text@0..2],
  // EOI@2..2]"). Used by tests and internal messages.
  std::string dump() const;

  friend bool operator==(const Pair& a, const Pair& b) { return a.data_ == b.data_ && a.index_ == b.index_; }

 private:
  const QueueToken& end_token() const { return data_->queue[data_->queue[index_].link]; }
  friend class Pairs;
  const MatchData* data_;
  uint32_t index_;
};

// A run of sibling pairs: the tokens [begin, end) of the queue.
class Pairs {
 public:
  class Iterator {
   public:
    using value_type = Pair;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    Iterator(const MatchData* data, uint32_t index) : data_(data), index_(index) {}
    Pair operator*() const { return Pair(data_, index_); }
    Iterator& operator++() {
      index_ = data_->queue[index_].link + 1;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

   private:
    const MatchData* data_ = nullptr;
    uint32_t index_ = 0;
  };

  Pairs(const MatchData* data, uint32_t begin, uint32_t end) : data_(data), begin_(begin), end_(end) {}

  Iterator begin() const { return Iterator(data_, begin_); }
  Iterator end() const { return Iterator(data_, end_); }
  bool empty() const { return begin_ == end_; }
  // Number of pairs (linear in the number of siblings).
  size_t size() const;
  // The pairs as a list (linear).
  std::vector<Pair> to_vector() const;
  // The dumps of the pairs joined by ", ".
  std::string dump() const;

 private:
  const MatchData* data_;
  uint32_t begin_;
  uint32_t end_;
};

inline Pairs Pair::inner() const { return Pairs(data_, index_ + 1, data_->queue[index_].link); }

// The owner of a successful match: its token queue and a view of its input. Move-only; moving
// it keeps every Pair valid.
class Match {
 public:
  Match(TokenQueue queue, std::string_view input, RuleNames names)
      : data_(std::make_unique<MatchData>(MatchData{std::move(queue), input, names})) {}

  // The top-level pairs: the whole queue, from its first token to its last.
  Pairs pairs() const { return Pairs(data_.get(), 0, static_cast<uint32_t>(data_->queue.size())); }
  std::string_view input() const { return data_->input; }
  std::string dump() const { return pairs().dump(); }

 private:
  std::unique_ptr<MatchData> data_;
};

}  // namespace yelmo::peg
