// Windows: access lists through SetFileSecurityW, the read-only attribute, SetFileTime
// and MoveFileExW. Names go to the wide functions converted from code page 936.
#include <windows.h>
// After windows.h.
#include <sddl.h>

#include <cstdint>
#include <ctime>
#include <utility>

#include "file_state.h"
#include "qirra/wide_text.h"

namespace zandrik::testing {
namespace {

std::wstring Wide(const std::string& path) {
  std::wstring wide;
  qirra::ToWide(path, wide);
  return wide;
}

// The SID of the account that runs the test, in `buffer`; null when it cannot be told.
PSID CurrentUser(std::string& buffer) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  DWORD size = 0;
  // Called without a buffer only to learn the size, which covers the TOKEN_USER and the SID stored
  // behind it. If the size stays 0, the second call is skipped.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  buffer.assign(size, '\0');
  bool ok = size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  CloseHandle(token);
  // The SID lies inside `buffer`, so the pointer holds only while the caller keeps that string
  // alive and unchanged; the token is no longer needed.
  return ok ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid : nullptr;
}

// Can the file be opened for writing now?
bool Writable(const std::wstring& path) {
  // OPEN_EXISTING neither creates nor truncates, so the probe leaves the contents alone. Any
  // refusal counts as not writable, a missing file included.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

}  // namespace

std::wstring CurrentUserSid() {
  std::string buffer;
  PSID me = CurrentUser(buffer);
  wchar_t* text = nullptr;
  if (me == nullptr || !ConvertSidToStringSidW(me, &text)) return {};
  // Copied because the system allocated `text`, which has to go back through LocalFree.
  std::wstring sid = text;
  LocalFree(text);
  return sid;
}

bool SetAccessList(const std::string& path, const std::wstring& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return false;
  // DACL_SECURITY_INFORMATION limits the change to the access list; the file's owner and group
  // stay.
  bool ok = SetFileSecurityW(Wide(path).c_str(), DACL_SECURITY_INFORMATION, descriptor);
  LocalFree(descriptor);
  return ok;
}

// Their wording differs between versions of Windows and Wine.
bool UnderWine() {
  // ntdll is loaded in every Windows process, so a lookup is enough and there is no reference to
  // release. Only Wine's ntdll exports wine_get_version.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

const char* const kNoSuchFileWords = "";

// Only the entries named: nothing is inherited from the folder.
bool MakeOwnerOnly(const std::string& path) {
  std::wstring me = CurrentUserSid();
  // P shuts out inherited entries; the one entry allows (A) full file access (FA) to this SID.
  // Without a SID the file is left as it was.
  return !me.empty() && SetAccessList(path, L"D:P(A;;FA;;;" + me + L")");
}

bool LetEveryoneRead(const std::string& path) {
  std::wstring me = CurrentUserSid();
  // The second entry adds file read (FR) for Everyone (WD); the list is protected from inheritance
  // here too.
  return !me.empty() && SetAccessList(path, L"D:P(A;;FA;;;" + me + L")(A;;FR;;;WD)");
}

bool SetModifiedAgo(const std::string& path, int secondsAgo) {
  // The right to write attributes is all that SetFileTime needs, so a file marked read-only can be
  // dated as well. The backup flag lets the path be a folder.
  HANDLE h = CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // 100 ns units since 1601-01-01.
  std::int64_t ticks =
      (static_cast<std::int64_t>(std::time(nullptr)) - secondsAgo) * 10000000 + 116444736000000000;
  // The added constant is 1970-01-01 in these units, so Unix second 1 becomes 116444736010000000.
  // FILETIME takes the count as two 32-bit halves, the low one first.
  FILETIME when{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  // The null leaves the creation time alone; access and write time are both set.
  bool ok = SetFileTime(h, nullptr, &when, &when);
  CloseHandle(h);
  return ok;
}

bool RenameOver(const std::string& from, const std::string& to) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy.
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

WriteProtection::WriteProtection(std::string path) : path_(std::move(path)) {
  std::wstring wide = Wide(path_);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      !SetFileAttributesW(wide.c_str(), attributes | FILE_ATTRIBUTE_READONLY)) {
    gap_ = "the file's read-only attribute cannot be set";
    return;
  }
  // Tests the effect by opening the file, as a set attribute alone does not prove that writers are
  // stopped.
  if (Writable(wide)) {
    gap_ = UnderWine() ? "Wine keeps the read-only attribute as a file mode, which the superuser "
                         "writes through"
                       : "the read-only attribute does not stop a writer here";
  }
}

WriteProtection::~WriteProtection() {
  std::wstring wide = Wide(path_);
  // Read afresh, so that only the read-only bit changes; a file that is gone is skipped. The bit
  // is cleared even if it was set before the protection.
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES)
    SetFileAttributesW(wide.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

}  // namespace zandrik::testing
