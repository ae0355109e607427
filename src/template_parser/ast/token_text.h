// TokenText: the immutable bytes of a Token. A text is a (offset, length) slice of a shared buffer
// (one allocation: reference count, then the bytes) that every text viewing it keeps alive. Built
// from a string it makes its own buffer; a slice of a text (`slice`) views the same buffer and
// allocates nothing, so a parse copies its source once and every token of the tree is a view into
// that copy. Copying a text counts a reference, destroying one releases it; the count is atomic,
// since trees are shared and freed across threads. An empty text holds no buffer.
//
// The read side behaves as a std::string_view of the bytes (which are not NUL-terminated).
// Lengths and offsets are 32-bit, as token positions are; a longer string is a length_error.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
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

  TokenText() noexcept = default;
  // An owned copy of `text` (one allocation when not empty).
  TokenText(std::string_view text) : size_(checked_size(text.size())) {  // NOLINT(google-explicit-constructor)
    if (size_ == 0) return;
    buffer_ = Buffer::make(text);
  }
  TokenText(const std::string& text) : TokenText(std::string_view(text)) {}  // NOLINT(google-explicit-constructor)
  TokenText(const char* text) : TokenText(std::string_view(text)) {}         // NOLINT(google-explicit-constructor)

  TokenText(const TokenText& other) noexcept : buffer_(other.buffer_), offset_(other.offset_), size_(other.size_) {
    retain();
  }
  TokenText(TokenText&& other) noexcept
      : buffer_(std::exchange(other.buffer_, nullptr)),
        offset_(std::exchange(other.offset_, 0)),
        size_(std::exchange(other.size_, 0)) {}
  TokenText& operator=(const TokenText& other) noexcept {
    TokenText copy(other);
    swap(copy);
    return *this;
  }
  TokenText& operator=(TokenText&& other) noexcept {
    TokenText moved(std::move(other));
    swap(moved);
    return *this;
  }
  TokenText& operator=(std::string_view text) { return *this = TokenText(text); }
  TokenText& operator=(const std::string& text) { return *this = TokenText(text); }
  TokenText& operator=(const char* text) { return *this = TokenText(text); }
  ~TokenText() { release(); }

  void swap(TokenText& other) noexcept {
    std::swap(buffer_, other.buffer_);
    std::swap(offset_, other.offset_);
    std::swap(size_, other.size_);
  }

  // The bytes [offset, offset + length) of this text (clamped to it), viewing the same buffer.
  TokenText slice(size_t offset, size_t length = npos) const noexcept {
    if (offset > size_) offset = size_;
    if (length > size_ - offset) length = size_ - offset;
    TokenText piece;
    if (length == 0) return piece;
    piece.buffer_ = buffer_;
    piece.offset_ = offset_ + static_cast<uint32_t>(offset);
    piece.size_ = static_cast<uint32_t>(length);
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

  std::string_view view() const noexcept { return {data(), size_}; }
  operator std::string_view() const noexcept { return view(); }  // NOLINT(google-explicit-constructor)
  std::string str() const { return std::string(view()); }

  const char* data() const noexcept { return buffer_ == nullptr ? "" : buffer_->bytes() + offset_; }
  size_t size() const noexcept { return size_; }
  size_t length() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size_; }
  char operator[](size_t index) const noexcept { return data()[index]; }
  char front() const noexcept { return data()[0]; }
  char back() const noexcept { return data()[size_ - 1]; }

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
  friend bool operator==(const TokenText& a, const TokenText& b) noexcept {
    return a.size_ == b.size_ && (a.size_ == 0 || (a.buffer_ == b.buffer_ && a.offset_ == b.offset_) ||
                                  a.view() == b.view());
  }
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

  bool holds(size_t offset, std::string_view text) const noexcept {
    return offset <= size_ && text.size() <= size_ - offset && view().substr(offset, text.size()) == text;
  }
  static uint32_t checked_size(size_t size) {
    if (size > UINT32_MAX) throw std::length_error("token text longer than 4 GiB");
    return static_cast<uint32_t>(size);
  }
  void retain() const noexcept {
    if (buffer_ != nullptr) buffer_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept {
    if (buffer_ != nullptr && buffer_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      buffer_->~Buffer();
      ::operator delete(buffer_);
    }
  }

  Buffer* buffer_ = nullptr;
  uint32_t offset_ = 0;
  uint32_t size_ = 0;
};

}  // namespace yelmo::template_parser

template <>
struct std::hash<yelmo::template_parser::TokenText> {
  size_t operator()(const yelmo::template_parser::TokenText& text) const noexcept {
    return std::hash<std::string_view>{}(text.view());
  }
};
