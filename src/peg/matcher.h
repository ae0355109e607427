// Matcher: the matching state of one run of a grammar over one input, and the operations the
// rule bodies are built from: the rule wrapper (token pairs and error tracking), atomicity and
// look-ahead switches, the implicit whitespace skip, and the primitives (literals, ranges, ANY,
// EOI, SOI and the search for a closing literal).
//
// Contracts every operation keeps: on failure the position and the token queue are where they
// were before it; no token is pushed while a look-ahead is active or the atomicity is atomic.
// Error tracking (the attempt record) runs only when the matcher was made with tracking on: the
// runtime first matches without it and, only if that fails, matches again with it to build the
// error, so the success path does no diagnostic work.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "peg/pairs.h"
#include "peg/rule_id.h"
#include "support/stack_bounds.h"
#include "support/utf8.h"

namespace yelmo::peg {

// A set of byte values, for scanning to the next byte at which something can begin.
struct ByteSet {
  bool members[256] = {};
  // Up to four members, listed for the word-at-a-time scan (count 0 when there are more).
  unsigned char few[4] = {};
  uint8_t few_count = 0;
  static constexpr ByteSet of(std::string_view bytes) {
    ByteSet set;
    for (char c : bytes) set.members[static_cast<unsigned char>(c)] = true;
    set.list_few();
    return set;
  }
  constexpr ByteSet with(const ByteSet& other) const {
    ByteSet set = *this;
    for (int c = 0; c < 256; ++c) set.members[c] = set.members[c] || other.members[c];
    set.list_few();
    return set;
  }
  constexpr bool contains(char c) const { return members[static_cast<unsigned char>(c)]; }

 private:
  constexpr void list_few() {
    int count = 0;
    for (int c = 0; c < 256; ++c) count += members[c] ? 1 : 0;
    few_count = 0;
    if (count > 4) return;
    for (int c = 0; c < 256; ++c) {
      if (members[c]) few[few_count++] = static_cast<unsigned char>(c);
    }
  }
};

enum class Atomicity : uint8_t { kNonAtomic, kCompoundAtomic, kAtomic };
enum class Lookahead : uint8_t { kNone, kPositive, kNegative };

// Rule calls nest once per level of nesting in the input (brace groups inside expressions), so
// a deep input would exhaust the native stack. Past this depth the match stops and fails with
// the custom error "call limit reached" at the position where the limit was hit. The same
// failure comes earlier when the thread's stack runs short (a thread with a small stack).
inline constexpr uint32_t kMaxCallDepth = 1000;

// Scans (a search for a closing literal, a run up to a stop) whose end depends on nothing but
// where they start can remember their last result: a scan from `from` that ended at `to` ends at
// `to` from anywhere in [from, to] too. Without this, an input with many openings that are never
// closed (a thousand "<script>" without an end tag) would be scanned to its end once per opening.
// Each such scan takes a slot, once per process.
inline constexpr size_t kScanMemoSlots = 32;
inline size_t allocate_scan_memo_slot() {
  static std::atomic<size_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// Rules that leave no pair in a run, indexed by rule id (rules past its end keep theirs). Such a
// rule matches as it always does; its inner pairs, if any, join its caller's, as a silent rule's
// do. A caller that never reads a rule's pairs saves their tokens.
using PairlessRules = std::span<const bool>;

class Matcher {
 public:
  // One whitespace character of the grammar (its silent, atomic WHITESPACE rule); the implicit
  // skip repeats it.
  using WhitespaceFn = bool (*)(Matcher&);

  // `shortcuts` lets the grammar's fast paths (define_rule_starting_with, AnyUntil) skip work
  // that cannot change the outcome; tests switch them off to check that they change nothing.
  Matcher(std::string_view input, WhitespaceFn whitespace, bool track_attempts, bool shortcuts = true,
          PairlessRules pairless = {})
      : data_(input.data()),
        size_(static_cast<uint32_t>(input.size())),
        whitespace_(whitespace),
        pairless_(pairless),
        track_(track_attempts),
        shortcuts_(shortcuts),
        fast_(shortcuts && !track_attempts) {
    // One and a half tokens per byte: what markup- and expression-dense templates need, so the
    // queue is not copied as it grows (a large reserve costs only the pages it touches); the
    // tracking run of a failed match keeps no pairs, so it starts small.
    if (!track_) queue_.reserve(size_ + size_ / 2 + 16);
  }

  uint32_t pos() const { return pos_; }
  bool shortcuts() const { return shortcuts_; }
  // Shortcuts on and the attempt record off: where the fast paths that would record other
  // attempts may run.
  bool fast() const { return fast_; }
  bool tracking() const { return track_; }
  // How many times a rule's outcome has been considered for the attempt record so far (only
  // while tracking); a scan that leaves it unchanged recorded nothing on its way.
  uint32_t track_calls() const { return track_calls_; }
  Atomicity atomicity() const { return atomicity_; }
  Lookahead lookahead() const { return lookahead_; }

  // --- state after a run ---
  bool call_limit_reached() const { return limit_reached_; }
  uint32_t call_limit_pos() const { return limit_pos_; }
  // Whether the thread's stack ran short (rather than the depth reaching kMaxCallDepth).
  bool call_limit_by_stack() const { return limit_by_stack_; }
  uint32_t attempt_pos() const { return attempt_pos_; }
  const std::vector<RuleId>& expected() const { return expected_; }
  const std::vector<RuleId>& unexpected() const { return unexpected_; }
  TokenQueue take_queue() { return std::move(queue_); }

  // --- composition ---

  // A backtracking mark: the position and the queue length.
  struct Mark {
    uint32_t pos;
    uint32_t queue_size;
  };
  Mark mark() const { return {pos_, static_cast<uint32_t>(queue_.size())}; }
  void reset(Mark m) {
    pos_ = m.pos;
    queue_.truncate(m.queue_size);
  }

  // The rule wrapper: token pair and error tracking around `body` for the rule `id`, in its copy
  // for a run that records attempts (`Tracked`, which must equal tracking()) or for one that does
  // not: define_rule picks the copy once per call, so the matching copy carries none of the
  // record's work.
  template <bool Tracked, typename Body>
  [[gnu::always_inline]] bool rule(RuleId id, Body&& body) {
    if (!enter()) return false;
    const uint32_t p = pos_;
    const uint32_t queue_start = static_cast<uint32_t>(queue_.size());
    AttemptNote note{};
    if constexpr (Tracked) note = note_attempts(p);
    const bool emit = emits_pair(id);
    if (emit) queue_.push_back({p, 0});
    const bool ok = body();
    leave();
    if (ok) {
      if constexpr (Tracked) {
        if (lookahead_ == Lookahead::kNegative) track(id, p, note);
      }
      if (emit) {
        queue_[queue_start].link = static_cast<uint32_t>(queue_.size());
        queue_.push_back({pos_, id});
      }
      return true;
    }
    if constexpr (Tracked) {
      if (lookahead_ != Lookahead::kNegative) track(id, p, note);
    }
    pos_ = p;
    if (emit) queue_.truncate(queue_start);
    return false;
  }

  // The call of rule `id` whose body is known to fail at once, consuming nothing and calling no
  // other rule, at this position: does what `rule` would (the depth check and the failure's
  // record) without running the body. `own` is the atomicity a compound-atomic or non-atomic
  // rule sets before its wrapper; the caller's atomicity is kept for the other kinds.
  bool fail_rule(RuleId id, bool sets_atomicity, Atomicity own) {
    const Atomicity saved = atomicity_;
    if (sets_atomicity) atomicity_ = own;
    const bool entered = enter();
    if (entered) {
      leave();
      if (track_ && lookahead_ != Lookahead::kNegative) track(id, pos_, note_attempts(pos_));
    }
    atomicity_ = saved;
    return false;
  }

  // The depth check of a rule call that is known to fail at once here (the call limit, as
  // `rule` would meet it): false when it stopped the match.
  bool check_depth() {
    if (!enter()) return false;
    leave();
    return true;
  }

  bool at_byte_in(const ByteSet& set) const { return pos_ < size_ && set.contains(data_[pos_]); }
  // Whether the input continues with a byte of `first` followed by a byte of `second`.
  bool at_bytes_in(const ByteSet& first, const ByteSet& second) const {
    return pos_ + 1 < size_ && first.contains(data_[pos_]) && second.contains(data_[pos_ + 1]);
  }

  // A silent rule: its body alone, with no pair and no tracking; counted for the depth bound.
  template <typename Body>
  [[gnu::always_inline]] bool silent(Body&& body) {
    if (!enter()) return false;
    const bool ok = body();
    leave();
    return ok;
  }

  // Runs `body` with the atomicity set to `value`, restored afterwards.
  template <typename Body>
  [[gnu::always_inline]] bool with_atomicity(Atomicity value, Body&& body) {
    const Atomicity saved = atomicity_;
    atomicity_ = value;
    const bool ok = body();
    atomicity_ = saved;
    return ok;
  }

  // `&body` (positive) or `!body`: consumes nothing and produces no pairs. Inside a negative
  // look-ahead the senses swap. A run stopped by the call limit fails either way.
  template <typename Body>
  [[gnu::always_inline]] bool lookahead(bool positive, Body&& body) {
    const Lookahead saved = lookahead_;
    const bool negated = saved == Lookahead::kNegative;
    lookahead_ = positive != negated ? Lookahead::kPositive : Lookahead::kNegative;
    const uint32_t p = pos_;
    const bool matched = body();
    pos_ = p;
    lookahead_ = saved;
    if (limit_reached_) return false;
    return positive ? matched : !matched;
  }

  // The implicit whitespace between items of a sequence and iterations of a repetition: the
  // whitespace rule repeated, but only while the atomicity is non-atomic.
  void implicit_skip() {
    if (atomicity_ != Atomicity::kNonAtomic) return;
    while (pos_ < size_ && whitespace_(*this)) {
    }
  }

  // The remembered end of the scan `slot` from here: moves there and returns true when the last
  // scan of that slot began at or before the position, ended at or after it, and ran with the
  // same atomicity and look-ahead mode (which decide what a scan skips and records).
  bool recall_scan(size_t slot) {
    if (slot >= kScanMemoSlots) return false;
    const ScanMemo& memo = scan_memo_[slot];
    if (memo.from > pos_ || pos_ > memo.to || memo.atomicity != atomicity_ || memo.lookahead != lookahead_) {
      return false;
    }
    pos_ = memo.to;
    return true;
  }
  // Remembers that the scan `slot` from `from` ended at the current position.
  void remember_scan(size_t slot, uint32_t from) {
    if (slot < kScanMemoSlots) scan_memo_[slot] = {from, pos_, atomicity_, lookahead_};
  }

  // --- primitives (none of them records an attempt) ---

  bool literal(std::string_view text) {
    if (size_ - pos_ < text.size() || std::memcmp(data_ + pos_, text.data(), text.size()) != 0) return false;
    pos_ += static_cast<uint32_t>(text.size());
    return true;
  }

  // ASCII letters compared without regard to case, every other byte exactly; the match must
  // end on a character boundary.
  bool literal_ascii_case_insensitive(std::string_view text) {
    if (size_ - pos_ < text.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
      if (ascii_lower(data_[pos_ + i]) != ascii_lower(text[i])) return false;
    }
    const uint32_t end = pos_ + static_cast<uint32_t>(text.size());
    if (!support::is_char_boundary(input(), end)) return false;
    pos_ = end;
    return true;
  }

  // One character whose code point lies in [lo, hi].
  bool range(char32_t lo, char32_t hi) {
    if (pos_ >= size_) return false;
    const unsigned char lead = static_cast<unsigned char>(data_[pos_]);
    if (lead < 0x80) {
      if (lead < lo || lead > hi) return false;
      ++pos_;
      return true;
    }
    support::DecodedChar c = support::decode_utf8(input(), pos_);
    if (c.code_point < lo || c.code_point > hi) return false;
    pos_ += static_cast<uint32_t>(c.length);
    return true;
  }

  // One character with a property tested by `test`.
  template <typename Test>
  bool char_where(Test&& test) {
    if (pos_ >= size_) return false;
    support::DecodedChar c = support::decode_utf8(input(), pos_);
    if (!test(c.code_point)) return false;
    pos_ += static_cast<uint32_t>(c.length);
    return true;
  }

  bool any() {
    if (pos_ >= size_) return false;
    pos_ += static_cast<uint32_t>(support::utf8_sequence_length(static_cast<unsigned char>(data_[pos_])));
    if (pos_ > size_) pos_ = size_;
    return true;
  }

  // One byte of `set` (ASCII bytes only).
  bool byte_in(const ByteSet& set) {
    if (pos_ >= size_ || !set.contains(data_[pos_])) return false;
    ++pos_;
    return true;
  }

  // (!"b1" !"b2" ... ANY) with the implicit skip between the items, for the single-byte literals
  // `bytes` in order: each look-ahead, and then ANY, tests the position the skip before it reached.
  bool any_except_skipping(std::string_view bytes) {
    const uint32_t start = pos_;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (i > 0) implicit_skip();
      if (pos_ < size_ && data_[pos_] == bytes[i]) {
        pos_ = start;
        return false;
      }
    }
    implicit_skip();
    if (any()) return true;
    pos_ = start;
    return false;
  }

  bool eoi() const { return pos_ == size_; }
  bool soi() const { return pos_ == 0; }

  // (!(l1 / l2 / ...) ANY)* inside an atomic rule: moves to the first occurrence of any of the
  // literals, or to the end of the input. Always succeeds.
  void skip_until(std::string_view literal_text) {
    std::string_view rest(data_ + pos_, size_ - pos_);
    size_t hit = rest.find(literal_text);
    pos_ = hit == std::string_view::npos ? size_ : pos_ + static_cast<uint32_t>(hit);
  }
  template <size_t N>
  void skip_until_any(const std::string_view (&literals)[N]) {
    // Candidates begin with one of the literals' first bytes; test the literals there in order.
    while (pos_ < size_) {
      const char c = data_[pos_];
      for (const std::string_view& lit : literals) {
        if (c == lit[0] && size_ - pos_ >= lit.size() && std::memcmp(data_ + pos_, lit.data(), lit.size()) == 0) {
          return;
        }
      }
      ++pos_;
    }
  }

  // Moves to the first byte in `set`, or to the end of the input.
  void skip_to_byte_in(const ByteSet& set) {
    const char* const data = data_;
    uint32_t p = pos_;
    // A set of a few bytes is looked for eight bytes at a time: a word holds a member when one of
    // its bytes equals it, that is when the word xor the member repeated has a zero byte.
    if (set.few_count > 0) {
      constexpr uint64_t kOnes = 0x0101010101010101ULL;
      constexpr uint64_t kHighs = 0x8080808080808080ULL;
      while (size_ - p >= 8) {
        uint64_t word;
        std::memcpy(&word, data + p, 8);
        uint64_t hits = 0;
        for (uint8_t i = 0; i < set.few_count; ++i) {
          const uint64_t x = word ^ (kOnes * set.few[i]);
          hits |= (x - kOnes) & ~x & kHighs;
        }
        if (hits != 0) {
          // The lowest flagged byte is a true hit (a false flag needs a borrow from a hit below).
          if constexpr (std::endian::native == std::endian::little) {
            pos_ = p + static_cast<uint32_t>(std::countr_zero(hits) / 8);
            return;
          }
          break;
        }
        p += 8;
      }
    }
    while (p < size_ && !set.contains(data[p])) ++p;
    pos_ = p;
  }

  // Moves to the first byte `close` (ASCII) that no backslash takes, or to the end, a character at
  // a time as ANY steps: each backslash takes the character after it.
  void skip_escaped_until(char close) {
    while (pos_ < size_) {
      const char c = data_[pos_];
      if (c == close) return;
      if (c == '\\') {
        ++pos_;
        any();
      } else if (static_cast<unsigned char>(c) < 0x80) {
        ++pos_;
      } else {
        any();
      }
    }
  }

  // Calls of the normal rule `id` whose body takes one character where the input does not
  // continue with a byte in `stops` (ASCII bytes only), made one after another from here while
  // it does not (at least one): the pairs the calls leave, after the depth check each would make
  // (the same for every call of the run, all at this depth). False when the check stopped it.
  [[gnu::noinline]] bool char_rule_run(RuleId id, const ByteSet& stops) {
    if (!check_depth()) return false;
    const bool emit = emits_pair(id);
    uint32_t p = pos_;
    skip_to_byte_in(stops);
    const uint32_t end = pos_;
    if (!emit) {
      // Without pairs only where the run ends matters: eight ASCII bytes are eight characters.
      constexpr uint64_t kHighs = 0x8080808080808080ULL;
      while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, data_ + p, 8);
        if ((word & kHighs) != 0) break;
        p += 8;
      }
    }
    // At most one character per byte: room for all the pairs at once, the rest given back.
    const size_t base = queue_.size();
    QueueToken* out = emit ? queue_.append(2 * size_t{end - p}) : nullptr;
    uint32_t index = static_cast<uint32_t>(base);
    while (p < end) {
      uint32_t next = p + static_cast<uint32_t>(support::utf8_sequence_length(static_cast<unsigned char>(data_[p])));
      if (next > size_) next = size_;
      if (emit) {
        out[0] = {p, index + 1};
        out[1] = {next, id};
        out += 2;
        index += 2;
      }
      p = next;
    }
    if (emit) queue_.truncate(index);
    // Past `end` only where a malformed sequence ran over the stop byte; the caller goes on there.
    pos_ = p;
    return true;
  }

  std::string_view input() const { return {data_, size_}; }

 private:
  struct ScanMemo {
    uint32_t from = 1;  // empty until a scan is remembered
    uint32_t to = 0;
    Atomicity atomicity = Atomicity::kNonAtomic;
    Lookahead lookahead = Lookahead::kNone;
  };

  struct AttemptNote {
    uint32_t expected_size;
    uint32_t unexpected_size;
    uint32_t attempts;
  };

  // Whether a call of rule `id` that begins here leaves a pair: none inside a look-ahead or an
  // atomic rule, and none for a pairless rule.
  bool emits_pair(RuleId id) const {
    return lookahead_ == Lookahead::kNone && atomicity_ != Atomicity::kAtomic &&
           (id >= pairless_.size() || !pairless_[id]);
  }

  static char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

  // Once the limit is reached the depth is parked far above the bound (the calls still open
  // leave it there), so one compare refuses every later call.
  static constexpr uint32_t kParkedDepth = 1u << 30;
  bool enter() {
    if (depth_ >= kMaxCallDepth || stack_floor_.is_short()) [[unlikely]] {
      if (!limit_reached_) {
        limit_reached_ = true;
        limit_by_stack_ = depth_ < kMaxCallDepth;
        limit_pos_ = pos_;
      }
      depth_ = kParkedDepth;
      return false;
    }
    ++depth_;
    return true;
  }
  void leave() { --depth_; }

  uint32_t attempts_at(uint32_t p) const {
    return attempt_pos_ == p ? static_cast<uint32_t>(expected_.size() + unexpected_.size()) : 0;
  }
  AttemptNote note_attempts(uint32_t p) const {
    AttemptNote note{0, 0, attempts_at(p)};
    if (attempt_pos_ == p) {
      note.expected_size = static_cast<uint32_t>(expected_.size());
      note.unexpected_size = static_cast<uint32_t>(unexpected_.size());
    }
    return note;
  }
  void track(RuleId id, uint32_t p, const AttemptNote& note);

  const char* data_;
  uint32_t size_;
  WhitespaceFn whitespace_;
  PairlessRules pairless_;
  bool track_;
  bool shortcuts_;
  bool fast_;
  uint32_t pos_ = 0;
  Atomicity atomicity_ = Atomicity::kNonAtomic;
  Lookahead lookahead_ = Lookahead::kNone;
  TokenQueue queue_;
  std::array<ScanMemo, kScanMemoSlots> scan_memo_{};
  uint32_t depth_ = 0;
  // What the thread had left when the matcher was made, less the margin: one compare per rule call.
  support::StackFloor stack_floor_;
  uint32_t track_calls_ = 0;
  bool limit_reached_ = false;
  bool limit_by_stack_ = false;
  uint32_t limit_pos_ = 0;
  uint32_t attempt_pos_ = 0;
  std::vector<RuleId> expected_;
  std::vector<RuleId> unexpected_;
};

}  // namespace yelmo::peg
