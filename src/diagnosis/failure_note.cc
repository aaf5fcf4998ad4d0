#include "diagnosis/failure_note.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "diagnosis/failure_log.h"
#include "qirra/codepage.h"

namespace zandrik {

namespace {

// Room for a reason; a longer one is cut at a character's start. A fixed buffer, not a string:
// a thread-local with a destructor would keep the library from being unloaded.
constexpr std::size_t kReasonRoom = 1024;

struct ThreadNote {
  bool wanted = false;  // inside a scope that takes notes
  bool noted = false;   // the scope has its first note
  std::int32_t code = 0;
  char reason[kReasonRoom] = {};
};

thread_local ThreadNote t_note;

void KeepReason(std::string_view reason) noexcept {
  std::size_t length = std::min(reason.size(), kReasonRoom - 1);
  // Never the middle of a UTF-8 sequence: back up over continuation bytes.
  if (length < reason.size())
    while (length > 0 && (static_cast<unsigned char>(reason[length]) & 0xC0) == 0x80) --length;
  std::memcpy(t_note.reason, reason.data(), length);
  t_note.reason[length] = '\0';
}

}  // namespace

void FailureScope::Open() noexcept {
  if (t_note.wanted) return;
  opened_ = true;
  t_note.wanted = true;
  t_note.noted = false;
  t_note.code = 0;
  t_note.reason[0] = '\0';
}

void FailureScope::Close() noexcept { t_note.wanted = false; }

bool ReasonsWanted() noexcept { return t_note.wanted; }

void NoteFailure(std::int32_t code, std::string_view reason) noexcept {
  if (!t_note.wanted || t_note.noted) return;
  t_note.noted = true;
  t_note.code = code;
  KeepReason(reason);
  WriteFailureLog(reason);
}

std::int32_t LastFailureCode() noexcept { return t_note.code; }

const char* LastFailureReason() noexcept { return t_note.reason; }

std::string ShownText(std::string_view cp936) {
  std::string utf8;
  qirra::Cp936ToUtf8(cp936, utf8, /*replace=*/true);
  return "[" + utf8 + "]";
}

}  // namespace zandrik
