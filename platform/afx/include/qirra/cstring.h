// CString: a counted byte string in code page 936, with value semantics.
//
// Host and libraries share this one string type and, because every allocation and release
// happens inside libqirra_afx, one allocator: a CString made on one side of a library
// boundary may be released on the other. The bytes are never converted; a CString may hold
// embedded NUL bytes, but the text that `GetString` gives ends at the first of them for C
// callers. `GetString` never returns null: an empty string gives "".
//
// Indexes are byte offsets. Out-of-range arguments are clamped, never undefined.
//
// A text of up to 15 bytes is held inside the object, so that short names and numbers (the
// texts handed across most calls) are copied without taking memory.
#pragma once

#include <cstddef>
#include <string_view>

#include "qirra/types.h"

class QIRRA_AFX_API CString {
 public:
  CString() noexcept;
  CString(const char* text);  // NOLINT: implicit, as hosts expect; null gives empty
  CString(const char* bytes, int length);
  explicit CString(std::string_view bytes);
  CString(const CString& other);
  CString(CString&& other) noexcept;
  ~CString();

  CString& operator=(const CString& other);
  CString& operator=(CString&& other) noexcept;
  CString& operator=(const char* text);

  int GetLength() const noexcept { return length_; }
  bool IsEmpty() const noexcept { return length_ == 0; }
  const char* GetString() const noexcept { return data_; }
  operator const char*() const noexcept { return data_; }  // NOLINT: as hosts expect
  std::string_view View() const noexcept { return {data_, static_cast<std::size_t>(length_)}; }
  char GetAt(int index) const noexcept;

  void Empty() noexcept;
  CString& operator+=(const CString& other);
  CString& operator+=(const char* text);
  CString& operator+=(char c);
  void Append(const char* bytes, int length);

  // printf-style formatting; replaces the content.
  void Format(const char* format, ...) QIRRA_PRINTF_LIKE(2, 3);

  // Writable buffer of at least `minLength` bytes plus a terminator; ReleaseBuffer sets the
  // length (-1: up to the first NUL).
  char* GetBuffer(int minLength);
  void ReleaseBuffer(int newLength = -1);

  int Compare(const char* text) const noexcept;  // byte order, like strcmp

 private:
  static constexpr int kInlineCapacity = 15;

  bool IsInline() const noexcept { return data_ == inline_; }
  // Takes `other`'s text, which is left empty; the caller has released its own memory.
  void TakeOver(CString& other) noexcept;
  void Assign(const char* bytes, int length);
  void Reserve(int capacity);

  char* data_;  // inline_, or memory of its own
  int length_;
  int capacity_;  // bytes that data_ can hold before its terminator
  char inline_[kInlineCapacity + 1];
};

inline bool operator==(const CString& a, const CString& b) noexcept { return a.View() == b.View(); }
QIRRA_AFX_API bool operator==(const CString& a, const char* b) noexcept;
QIRRA_AFX_API CString operator+(const CString& a, const CString& b);
QIRRA_AFX_API CString operator+(const CString& a, const char* b);
