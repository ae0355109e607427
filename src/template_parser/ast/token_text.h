// TokenText: the immutable bytes of a Token. A text longer than kInlineBytes is an (offset,
// length) slice of a shared buffer (one allocation: reference count, then the bytes) that every
// text viewing it keeps alive; a shorter one holds its bytes inline. Built from a string a text
// makes its own buffer; a slice of a text (`slice`) views the same buffer, so a parse copies its
// source once and no token of its tree allocates. Copying a shared text counts a reference,
// destroying one releases it; the count is atomic, since trees are shared and freed across
// threads. Short texts (names, keys) cost no count traffic and keep no buffer alive.
//
// The read side behaves as a std::string_view of the bytes (which are not NUL-terminated).
// Lengths and offsets are 32-bit, as token positions are; a longer string is a length_error.
#pragma once

#include <atomic>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace yelmo::template_parser {

class TokenText {
 public:
  static constexpr size_t npos = std::string_view::npos;
  // Texts up to this many bytes are held inline (names, keys, short texts): no buffer, no count.
  static constexpr size_t kInlineBytes = 15;

  TokenText() noexcept = default;
  // An owned copy of `text` (one allocation when longer than kInlineBytes).
  TokenText(std::string_view text) {  // NOLINT(google-explicit-constructor)
    const uint32_t size = checked_size(text.size());
    if (size <= kInlineBytes) {
      set_inline(text.data(), size);
    } else {
      set_shared(Shared{Buffer::make(text), 0, size});
    }
  }
  // An owned copy of `text` in a buffer even when short, so that its bytes stay where they are
  // when the text is copied or moved (views of them may be kept apart from the text).
  static TokenText shared_copy(std::string_view text) {
    TokenText copy;
    const uint32_t size = checked_size(text.size());
    if (size != 0) copy.set_shared(Shared{Buffer::make(text), 0, size});
    return copy;
  }
  TokenText(const std::string& text) : TokenText(std::string_view(text)) {}  // NOLINT(google-explicit-constructor)
  TokenText(const char* text) : TokenText(std::string_view(text)) {}         // NOLINT(google-explicit-constructor)

  TokenText(const TokenText& other) noexcept {
    std::memcpy(raw_, other.raw_, sizeof raw_);
    retain();
  }
  TokenText(TokenText&& other) noexcept {
    std::memcpy(raw_, other.raw_, sizeof raw_);
    std::memset(other.raw_, 0, sizeof raw_);
  }
  TokenText& operator=(const TokenText& other) noexcept {
    TokenText copy(other);
    swap(copy);
    return *this;
  }
  TokenText& operator=(TokenText&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(raw_, other.raw_, sizeof raw_);
      std::memset(other.raw_, 0, sizeof raw_);
    }
    return *this;
  }
  TokenText& operator=(std::string_view text) { return *this = TokenText(text); }
  TokenText& operator=(const std::string& text) { return *this = TokenText(text); }
  TokenText& operator=(const char* text) { return *this = TokenText(text); }
  ~TokenText() { release(); }

  void swap(TokenText& other) noexcept { std::swap(raw_, other.raw_); }

  // The bytes [offset, offset + length) of this text (clamped to it): a view of the same buffer,
  // or an inline copy when short.
  TokenText slice(size_t offset, size_t length = npos) const noexcept {
    const std::string_view bytes = view();
    if (offset > bytes.size()) offset = bytes.size();
    if (length > bytes.size() - offset) length = bytes.size() - offset;
    TokenText piece;
    if (length == 0) return piece;
    if (length <= kInlineBytes) {
      piece.set_inline(bytes.data() + offset, length);
      return piece;
    }
    const Shared whole = shared();  // longer than kInlineBytes: not inline
    piece.set_shared(Shared{whole.buffer, whole.offset + static_cast<uint32_t>(offset), static_cast<uint32_t>(length)});
    piece.retain();
    return piece;
  }

  // `text` located in this text at `offset`: a view of this text's buffer when it holds exactly
  // those bytes there (a piece that was analysed apart and located back), else `text` itself.
  TokenText located(size_t offset, const TokenText& text) const noexcept {
    return holds(offset, text) ? slice(offset, text.size()) : text;
  }
  TokenText located(size_t offset, std::string_view text) const {
    return holds(offset, text) ? slice(offset, text.size()) : TokenText(text);
  }

  [[gnu::always_inline]] std::string_view view() const noexcept {
    if (is_inline()) return {inline_data(), inline_size()};
    const Shared s = shared();
    return {s.buffer == nullptr ? "" : s.buffer->bytes() + s.offset, s.size};
  }
  [[gnu::always_inline]] operator std::string_view() const noexcept { return view(); }  // NOLINT(google-explicit-constructor)
  std::string str() const { return std::string(view()); }

  const char* data() const noexcept { return view().data(); }
  size_t size() const noexcept { return is_inline() ? inline_size() : shared().size; }
  size_t length() const noexcept { return size(); }
  bool empty() const noexcept { return size() == 0; }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }
  char operator[](size_t index) const noexcept { return data()[index]; }
  char front() const noexcept { return data()[0]; }
  char back() const noexcept { return data()[size() - 1]; }

  std::string_view substr(size_t pos = 0, size_t count = npos) const { return view().substr(pos, count); }
  size_t find(std::string_view needle, size_t pos = 0) const noexcept { return view().find(needle, pos); }
  size_t find(char c, size_t pos = 0) const noexcept { return view().find(c, pos); }
  size_t rfind(std::string_view needle, size_t pos = npos) const noexcept { return view().rfind(needle, pos); }
  size_t rfind(char c, size_t pos = npos) const noexcept { return view().rfind(c, pos); }
  size_t find_first_of(std::string_view set, size_t pos = 0) const noexcept { return view().find_first_of(set, pos); }
  size_t find_first_not_of(std::string_view set, size_t pos = 0) const noexcept {
    return view().find_first_not_of(set, pos);
  }
  size_t find_last_not_of(std::string_view set, size_t pos = npos) const noexcept {
    return view().find_last_not_of(set, pos);
  }
  bool starts_with(std::string_view prefix) const noexcept { return view().starts_with(prefix); }
  bool starts_with(char c) const noexcept { return view().starts_with(c); }
  bool ends_with(std::string_view suffix) const noexcept { return view().ends_with(suffix); }
  bool ends_with(char c) const noexcept { return view().ends_with(c); }
  int compare(std::string_view other) const noexcept { return view().compare(other); }

  // Byte-wise comparison, the same as of the bytes as std::string (lengths first for ==).
  friend bool operator==(const TokenText& a, const TokenText& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const TokenText& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const TokenText& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const TokenText& a, const char* b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const TokenText& a, const TokenText& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const TokenText& a, std::string_view b) noexcept { return a.view() <=> b; }
  friend std::strong_ordering operator<=>(const TokenText& a, const std::string& b) noexcept {
    return a.view() <=> std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const TokenText& a, const char* b) noexcept {
    return a.view() <=> std::string_view(b);
  }

  // Concatenation into an owned std::string, as with a std::string operand.
  friend std::string operator+(const TokenText& a, const TokenText& b) { return a.str().append(b.view()); }
  friend std::string operator+(const TokenText& a, const std::string& b) { return a.str().append(b); }
  friend std::string operator+(const TokenText& a, const char* b) { return a.str().append(b); }
  friend std::string operator+(const TokenText& a, char b) { return a.str() + b; }
  friend std::string operator+(std::string a, const TokenText& b) { return std::move(a.append(b.view())); }
  friend std::string operator+(const char* a, const TokenText& b) { return std::string(a).append(b.view()); }
  friend std::string operator+(char a, const TokenText& b) { return std::string(1, a).append(b.view()); }
  friend std::string& operator+=(std::string& a, const TokenText& b) { return a.append(b.view()); }

 private:
  // One allocation: the count, then the bytes. Never empty.
  struct Buffer {
    std::atomic<uint64_t> refs{1};

    char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
    static Buffer* make(std::string_view text) {
      void* memory = ::operator new(sizeof(Buffer) + text.size());
      auto* buffer = new (memory) Buffer();
      std::char_traits<char>::copy(buffer->bytes(), text.data(), text.size());
      return buffer;
    }
  };
  // The shared form: the bytes [offset, offset + size) of a buffer (none when empty).
  struct Shared {
    Buffer* buffer;
    uint32_t offset;
    uint32_t size;
  };
  // The two forms share the 16 bytes. The inline form's first byte is (size << 1) | 1 and the
  // bytes follow it; in the shared form the first byte is the low byte of the buffer's address,
  // which is even. All zero is the empty text.
  static_assert(std::endian::native == std::endian::little && alignof(Buffer) >= 2);
  static_assert(sizeof(Shared) == 1 + kInlineBytes);

  bool is_inline() const noexcept { return (raw_[0] & 1u) != 0; }
  size_t inline_size() const noexcept { return raw_[0] >> 1; }
  const char* inline_data() const noexcept { return reinterpret_cast<const char*>(raw_ + 1); }
  // Fixed-size moves that overlap, rather than a call for a copy of a few bytes.
  void set_inline(const char* bytes, size_t size) noexcept {
    raw_[0] = static_cast<unsigned char>(size << 1 | 1u);
    unsigned char* out = raw_ + 1;
    if (size >= 8) {
      std::memcpy(out, bytes, 8);
      std::memcpy(out + size - 8, bytes + size - 8, 8);
    } else if (size >= 4) {
      std::memcpy(out, bytes, 4);
      std::memcpy(out + size - 4, bytes + size - 4, 4);
    } else if (size != 0) {
      out[0] = static_cast<unsigned char>(bytes[0]);
      out[size / 2] = static_cast<unsigned char>(bytes[size / 2]);
      out[size - 1] = static_cast<unsigned char>(bytes[size - 1]);
    }
  }
  Shared shared() const noexcept {
    Shared s;
    std::memcpy(&s, raw_, sizeof s);
    return s;
  }
  void set_shared(const Shared& s) noexcept { std::memcpy(raw_, &s, sizeof s); }

  bool holds(size_t offset, std::string_view text) const noexcept {
    const std::string_view bytes = view();
    return offset <= bytes.size() && text.size() <= bytes.size() - offset && bytes.substr(offset, text.size()) == text;
  }
  static uint32_t checked_size(size_t size) {
    if (size > UINT32_MAX) throw std::length_error("token text longer than 4 GiB");
    return static_cast<uint32_t>(size);
  }
  void retain() const noexcept {
    if (is_inline()) return;
    if (Buffer* buffer = shared().buffer) buffer->refs.fetch_add(1, std::memory_order_relaxed);
  }
  // The tests inline (an inline or empty text, as moved-from ones are, has no count to drop), the
  // count out of line.
  void release() noexcept {
    if (is_inline()) return;
    if (Buffer* buffer = shared().buffer) drop(buffer);
  }
  [[gnu::noinline]] static void drop(Buffer* buffer) noexcept {
    if (buffer->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      buffer->~Buffer();
      ::operator delete(buffer);
    }
  }

  alignas(Shared) unsigned char raw_[sizeof(Shared)] = {};
};

}  // namespace yelmo::template_parser

template <>
struct std::hash<yelmo::template_parser::TokenText> {
  size_t operator()(const yelmo::template_parser::TokenText& text) const noexcept {
    return std::hash<std::string_view>{}(text.view());
  }
};
