// Test support: a file put into the states that tests meet (owner-only, readable by others,
// write-protected, dated in the past, replaced by a rename), each in the system's own way:
// modes and utimensat on POSIX, access lists, attributes and SetFileTime on Windows.
//
// Paths are the platform's byte text (code page 936 on Windows). Every function answers false
// when the system refused; nothing throws.
#pragma once

#include <string>

namespace zandrik::testing {

// Only the file's owner may read and write it: mode 0600; on Windows an access list of one
// entry, for the account that runs the test, that inherits nothing from its folder.
bool MakeOwnerOnly(const std::string& path);

// Everyone may read the file as well as its owner: mode 0644; on Windows an access list of
// the owner and of Everyone reading.
bool LetEveryoneRead(const std::string& path);

// Sets the file's modification time `secondsAgo` seconds before now (its change time moves to
// now, as every change of a file's data or times does).
bool SetModifiedAgo(const std::string& path, int secondsAgo);

// Renames `from` to `to`, replacing a file that stands there, as careful editors save.
bool RenameOver(const std::string& from, const std::string& to);

#if defined(_WIN32)
// Windows: the SID of the account that runs the test, as SDDL text; empty when it cannot be
// told.
std::wstring CurrentUserSid();

// Windows: replaces the file's access list by the one that `sddl` describes (a "D:" text).
bool SetAccessList(const std::string& path, const std::wstring& sddl);

// Windows: true under Wine, which keeps of a file's access list only what a POSIX mode can
// say (the owner, SYSTEM, Everyone), so that entries for other groups and a missing list are
// lost.
bool UnderWine();
#endif

// The system's own words for a file that is not there, as a problem text quotes them (empty
// on Windows, whose words differ between versions).
extern const char* const kNoSuchFileWords;

// The file write-protected while this lives: mode 0444 and, for the superuser, whom modes
// do not stop, the immutable attribute where the file system has one (Linux); on Windows the
// read-only attribute. The destructor lifts the protection, so that the test's folder can be
// removed (Windows deletes no read-only file).
class WriteProtection {
 public:
  explicit WriteProtection(std::string path);
  ~WriteProtection();
  WriteProtection(const WriteProtection&) = delete;
  WriteProtection& operator=(const WriteProtection&) = delete;

  // Why the file can still be written in spite of the protection, for a test that skips;
  // empty when the protection holds.
  const std::string& gap() const { return gap_; }

 private:
  std::string path_;
  std::string gap_;
  bool immutable_ = false;
};

}  // namespace zandrik::testing
