/*
 * Holds a byte string with an explicit length, kept in a small buffer inside the object while it
 * fits and in a malloc block once it does not. `data_` points at whichever is in use, and
 * `capacity_` leaves out the terminating NUL, so each allocation asks for one byte more. Replacing
 * text goes through Assign, adding to it through Append and Reserve, and moves through TakeOver.
 * Those steps keep `data_[length_]` a NUL, which the C-string calls here rely on.
 */
#include "qirra/cstring.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {
// Throws rather than shortening: a length above INT_MAX - 1 is refused, so that the length plus
// its NUL still fits an int.
int ClampLength(std::size_t n) {
  if (n > static_cast<std::size_t>(std::numeric_limits<int>::max() - 1)) throw std::bad_alloc();
  return static_cast<int>(n);
}
}  // namespace

CString::CString() noexcept : data_(inline_), length_(0), capacity_(kInlineCapacity) {
  inline_[0] = '\0';
}

CString::CString(const char* text) : CString() {
  if (text != nullptr) Assign(text, ClampLength(std::strlen(text)));
}

CString::CString(const char* bytes, int length) : CString() {
  if (bytes != nullptr && length > 0) Assign(bytes, length);
}

CString::CString(std::string_view bytes) : CString() {
  Assign(bytes.data(), ClampLength(bytes.size()));
}

// The delegated constructor has already made this object an empty inline one, so copying the
// inline bytes needs no change to `data_` or `capacity_`.
CString::CString(const CString& other) : CString() {
  if (other.IsInline()) {
    // A short text is copied with its whole inline buffer, at once: a copy is made at every
    // call that takes a CString by value.
    std::memcpy(inline_, other.inline_, sizeof inline_);
    length_ = other.length_;
    return;
  }
  Assign(other.data_, other.length_);
}

CString::CString(CString&& other) noexcept : CString() { TakeOver(other); }

CString::~CString() {
  if (!IsInline()) std::free(data_);
}

// Does not free what this object held, so the caller must have released any heap block first. A
// heap block changes owner without copying, while inline text has to be copied because it lives
// inside `other`. Afterwards `other` is a valid empty string that no longer points at the block,
// so its destructor cannot free it a second time.
void CString::TakeOver(CString& other) noexcept {
  if (other.IsInline()) {
    std::memcpy(inline_, other.inline_, static_cast<std::size_t>(other.length_) + 1);
    data_ = inline_;
    capacity_ = kInlineCapacity;
  } else {
    data_ = other.data_;
    capacity_ = other.capacity_;
  }
  length_ = other.length_;
  other.data_ = other.inline_;
  other.inline_[0] = '\0';
  other.length_ = 0;
  other.capacity_ = kInlineCapacity;
}

CString& CString::operator=(const CString& other) {
  if (this != &other) Assign(other.data_, other.length_);
  return *this;
}

CString& CString::operator=(CString&& other) noexcept {
  if (this != &other) {
    if (!IsInline()) std::free(data_);
    TakeOver(other);
  }
  return *this;
}

CString& CString::operator=(const char* text) {
  if (text == nullptr) {
    Empty();
  } else if (text >= data_ && text <= data_ + length_) {
    // Assigning a part of ourselves: copy first.
    CString copy(text);
    *this = std::move(copy);
  } else {
    Assign(text, ClampLength(std::strlen(text)));
  }
  return *this;
}

char CString::GetAt(int index) const noexcept {
  return (index >= 0 && index < length_) ? data_[index] : '\0';
}

// Keeps the buffer and its capacity for the next text.
void CString::Empty() noexcept {
  length_ = 0;
  data_[0] = '\0';
}

void CString::Reserve(int capacity) {
  if (capacity <= capacity_) return;
  // Growing by half keeps repeated appends from reallocating each time: from capacity 100, a
  // request for 101 gives 150, and a request for 400 gives 400.
  int grown = capacity_ + capacity_ / 2;
  if (grown < capacity) grown = capacity;
  char* fresh = static_cast<char*>(std::malloc(static_cast<std::size_t>(grown) + 1));
  if (fresh == nullptr) throw std::bad_alloc();
  std::memcpy(fresh, data_, static_cast<std::size_t>(length_));
  fresh[length_] = '\0';
  if (!IsInline()) std::free(data_);
  data_ = fresh;
  capacity_ = grown;
}

void CString::Assign(const char* bytes, int length) {
  if (length <= 0) {
    Empty();
    return;
  }
  if (length > capacity_) {
    // Never reuse while the source may be our own buffer.
    char* fresh = static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 1));
    if (fresh == nullptr) throw std::bad_alloc();
    std::memcpy(fresh, bytes, static_cast<std::size_t>(length));
    if (!IsInline()) std::free(data_);
    data_ = fresh;
    capacity_ = length;
  } else {
    // The source may overlap this buffer, which memmove allows and memcpy does not.
    std::memmove(data_, bytes, static_cast<std::size_t>(length));
  }
  length_ = length;
  data_[length_] = '\0';
}

void CString::Append(const char* bytes, int length) {
  if (bytes == nullptr || length <= 0) return;
  // The bytes lie in our own text, as in `s += s`, and Reserve could free them before they are
  // read. The copy has its own storage, so the nested call does not come back here.
  if (bytes >= data_ && bytes < data_ + length_ + 1) {
    CString copy(bytes, length);
    Append(copy.data_, copy.length_);
    return;
  }
  // Written as a subtraction because `length_ + length` could itself overflow an int.
  if (length > std::numeric_limits<int>::max() - 1 - length_) throw std::bad_alloc();
  Reserve(length_ + length);
  std::memcpy(data_ + length_, bytes, static_cast<std::size_t>(length));
  length_ += length;
  data_[length_] = '\0';
}

CString& CString::operator+=(const CString& other) {
  Append(other.data_, other.length_);
  return *this;
}

CString& CString::operator+=(const char* text) {
  if (text != nullptr) Append(text, ClampLength(std::strlen(text)));
  return *this;
}

CString& CString::operator+=(char c) {
  Append(&c, 1);
  return *this;
}

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up `args`, so the writing pass needs its own copy of the list.
  va_list again;
  va_copy(again, args);
  int needed = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (needed < 0) {
    va_end(again);
    Empty();
    return;
  }
  // Built apart from this string, so that arguments pointing into the current text stay readable
  // until the move.
  CString result;
  result.Reserve(needed);
  std::vsnprintf(result.data_, static_cast<std::size_t>(needed) + 1, format, again);
  va_end(again);
  result.length_ = needed;
  *this = std::move(result);
}

char* CString::GetBuffer(int minLength) {
  if (minLength < length_) minLength = length_;
  if (minLength < 1) minLength = 1;
  Reserve(minLength);
  return data_;
}

// A negative length means the caller wrote a NUL-terminated text, which is measured up to the
// capacity at most.
void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0)
    newLength = static_cast<int>(strnlen(data_, static_cast<std::size_t>(capacity_)));
  if (newLength > capacity_) newLength = capacity_;
  length_ = newLength;
  data_[length_] = '\0';
}

int CString::Compare(const char* text) const noexcept {
  return std::strcmp(data_, text == nullptr ? "" : text);
}

// A null `b` equals an empty string, as in Compare.
bool operator==(const CString& a, const char* b) noexcept {
  if (b == nullptr) return a.IsEmpty();
  return a.View() == std::string_view(b);
}

CString operator+(const CString& a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}

CString operator+(const CString& a, const char* b) {
  CString r(a);
  r += b;
  return r;
}
