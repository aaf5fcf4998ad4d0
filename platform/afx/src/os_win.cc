// The operating system on Windows. Paths are code page 936 bytes, handed to the system's wide
// functions (CreateFileW...) after conversion, so that they do not depend on the process's
// ANSI code page; the environment is read and written wide for the same reason.
#include <windows.h>
// <windows.h> names ReplaceFileW so; the module's own ReplaceFile is meant here.
#undef ReplaceFile
// After windows.h.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <random>
#include <utility>

#include "os_common.h"
#include "qirra/os.h"
#include "qirra/wide_text.h"

namespace qirra::os {
namespace {

// Between 1601-01-01 (FILETIME) and 1970-01-01, in 100 ns units.
constexpr std::int64_t kEpochDifference = 116444736000000000;

std::uint64_t Join64(DWORD high, DWORD low) {
  return static_cast<std::uint64_t>(high) << 32 | static_cast<std::uint64_t>(low);
}

// The system's words for `error`, or its number.
std::string SystemError(DWORD error) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string words;
  if (n > 0 && text != nullptr) {
    std::wstring_view view(text, n);
    while (!view.empty() && (view.back() == L'\r' || view.back() == L'\n' || view.back() == L'.'))
      view.remove_suffix(1);
    FromWide(view, words);
  }
  if (text != nullptr) LocalFree(text);
  return words.empty() ? "error " + std::to_string(error) : words;
}

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// Opens `path` for reading, or for its attributes only; folders open too (so that they can
// be told apart from missing files), devices and pipes never wait.
HANDLE Open(const std::string& path, DWORD access) {
  std::wstring wide;
  if (path.empty() || !ToWidePath(path, wide)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::int64_t UnixNanoseconds(std::int64_t fileTime) { return (fileTime - kEpochDifference) * 100; }

// The identity of the open regular file, or nullopt for a folder, a device or a pipe. The
// change time is FILE_BASIC_INFO's, which SetFileTime cannot set back.
std::optional<FileIdentity> IdentityOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      !GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
    return std::nullopt;
  auto written = static_cast<std::int64_t>(
      Join64(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
  return FileIdentity{info.dwVolumeSerialNumber, Join64(info.nFileIndexHigh, info.nFileIndexLow),
                      Join64(info.nFileSizeHigh, info.nFileSizeLow), UnixNanoseconds(written),
                      UnixNanoseconds(basic.ChangeTime.QuadPart)};
}

class LocalMemory {
 public:
  explicit LocalMemory(void* p) : p_(p) {}
  LocalMemory(const LocalMemory&) = delete;
  LocalMemory& operator=(const LocalMemory&) = delete;
  ~LocalMemory() {
    if (p_ != nullptr) LocalFree(p_);
  }

 private:
  void* p_;
};

// Empty when only the file's owner (and SYSTEM and the Administrators, who may read every
// file anyway) may use it, else why not. Taken from the open handle, so the file checked is
// the file read. A missing access list lets everyone in; a security descriptor that cannot
// be read tells nothing: both are refused.
std::string OwnerOnlyProblem(HANDLE file) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD error =
      GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                      &owner, nullptr, &dacl, nullptr, &descriptor);
  LocalMemory release(descriptor);
  if (error != ERROR_SUCCESS || owner == nullptr)
    return "who may use it cannot be told (its security descriptor cannot be read: " +
           SystemError(error) + ")";
  if (dacl == nullptr) return "everyone may use it (it has no access control list)";
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(dacl, i, &entry)) return "who may use it cannot be told (an unreadable entry)";
    auto* header = static_cast<ACE_HEADER*>(entry);
    // A denying entry takes nothing away from the verdict.
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
      return "who may use it cannot be told (an access entry of a kind not checked)";
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    PSID sid = &allowed->SidStart;
    if (allowed->Mask == 0 || EqualSid(sid, owner) || IsWellKnownSid(sid, WinLocalSystemSid) ||
        IsWellKnownSid(sid, WinBuiltinAdministratorsSid))
      continue;
    std::string name = "another account";
    LPSTR text = nullptr;
    if (ConvertSidToStringSidA(sid, &text)) {
      name = text;
      LocalFree(text);
    }
    return "others than its owner may use it (" + name +
           "): allow only its owner, e.g. icacls FILE /inheritance:r /grant:r %USERNAME%:F";
  }
  return {};
}

std::wstring RandomSuffix() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return std::to_wstring(random());
}

// A new file of a unique name beside `widePath` (`widePath`, `infix`, a random number), open
// for writing, its name in `beside`; INVALID_HANDLE_VALUE, with `error` saying why, when none
// can be made in `folder`.
HANDLE CreateBeside(const std::wstring& widePath, const wchar_t* infix, const std::string& folder,
                    std::wstring& beside, std::string& error) {
  HANDLE created = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
    beside = widePath + infix + RandomSuffix();
    created = CreateFileW(beside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (created == INVALID_HANDLE_VALUE)
    error = "cannot create a file in " + (folder.empty() ? std::string(".") : folder) + ": " +
            SystemError(GetLastError());
  return created;
}

// Renames `from` over `to`. Windows refuses to rename over a file at any moment that someone
// has it open, whatever sharing the opener allowed: a host reading its settings (our reader
// holds the file only while it reads it whole), an indexer or a virus scanner. Such a refusal
// lasts a moment, so the rename is tried again, at growing intervals for about a second in
// all, as SQLite does with its own files, before the error stands.
bool RenameOver(const std::wstring& from, const std::wstring& to) {
  constexpr int kRetries = 20;
  for (int retry = 0;; ++retry) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || retry == kRetries)
      return false;
    Sleep(5 * (retry + 1));
  }
}

}  // namespace

char Separator() noexcept { return '\\'; }

bool IsSeparator(char c) noexcept { return c == '\\' || c == '/'; }

// A drive and a separator ("C:\"), or a path from the root of the drive or a share ("\x",
// "\\server\share").
bool IsAbsolute(std::string_view path) noexcept {
  if (path.empty()) return false;
  if (IsSeparator(path.front())) return true;
  return path.size() >= 3 && path[1] == ':' && IsSeparator(path[2]) &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::size_t LastSeparator(std::string_view path) noexcept {
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < path.size(); ++i) {
    auto byte = static_cast<unsigned char>(path[i]);
    if (byte >= 0x81 && byte <= 0xFE) {
      ++i;  // a lead byte: the next byte is the rest of its character
    } else if (IsSeparator(path[i])) {
      last = i;
    }
  }
  return last;
}

std::string FolderOf(std::string_view path) {
  std::size_t slash = LastSeparator(path);
  if (slash == std::string_view::npos) return {};
  // The root of the path keeps its separator: "\" and "C:\".
  if (slash == 0) return std::string(path.substr(0, 1));
  if (slash == 2 && path[1] == ':') return std::string(path.substr(0, 3));
  return std::string(path.substr(0, slash));
}

std::optional<std::string> GetEnv(const char* name) {
  std::wstring wideName;
  if (name == nullptr || !ToWide(name, wideName)) return std::nullopt;
  SetLastError(ERROR_SUCCESS);
  DWORD n = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();  // set, but empty
  }
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(wideName.c_str(), value.data(), n);
  value.resize(std::min<std::size_t>(n, value.size()));
  std::string out;
  if (!FromWide(value, out)) return std::nullopt;
  return out;
}

// The process's environment and the C run-time's copy of it (what getenv reads) both change;
// the run-time cannot hold an empty value, so an empty one leaves getenv without it.
bool SetEnv(const char* name, const char* value) {
  std::wstring wideName;
  std::wstring wideValue;
  if (name == nullptr || *name == '\0' || !ToWide(name, wideName) ||
      (value != nullptr && !ToWide(value, wideValue)))
    return false;
  // The run-time first: it removes an emptied variable from the process's environment too.
  std::wstring entry = wideName + L"=" + wideValue;
  _wputenv(entry.c_str());
  return SetEnvironmentVariableW(wideName.c_str(), value != nullptr ? wideValue.c_str() : nullptr);
}

void Wipe(void* bytes, std::size_t size) noexcept {
  if (bytes != nullptr && size > 0) SecureZeroMemory(bytes, size);
}

PathKind KindAt(const std::string& path) {
  std::wstring wide;
  if (path.empty() || !ToWidePath(path, wide)) return PathKind::kNothing;
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kNothing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kFolder : PathKind::kOther;
}

std::optional<FileIdentity> RegularFileIdentity(const std::string& path) {
  Handle file(Open(path, FILE_READ_ATTRIBUTES));
  if (!file.valid()) return std::nullopt;
  return IdentityOf(file.get());
}

FileRead ReadFile(const std::string& path, std::string& bytes, const ReadOptions& options) {
  bool secret = options.access == FileAccess::kOwnerOnly;
  Wipe(bytes);
  FileRead result;
  Handle file(Open(path, GENERIC_READ | READ_CONTROL));
  if (!file.valid()) {
    result.problem = "it cannot be opened (" + SystemError(GetLastError()) + ")";
    return result;
  }
  std::optional<FileIdentity> before = IdentityOf(file.get());
  if (!before) {
    result.status = FileRead::Status::kNotRegular;
    result.problem = "it is not a regular file";
    return result;
  }
  if (secret) {
    std::string problem = OwnerOnlyProblem(file.get());
    if (!problem.empty()) {
      result.status = FileRead::Status::kNotOwnerOnly;
      result.problem = std::move(problem);
      return result;
    }
  }

  std::size_t limit = options.maxBytes;
  std::size_t expected = static_cast<std::size_t>(std::min<std::uint64_t>(before->size, limit));
  // One byte more than the size, so that the end is seen without a second buffer.
  bytes.resize(std::min(limit, expected < limit ? expected + 1 : limit));
  std::size_t filled = 0;
  while (filled < limit) {
    if (filled == bytes.size()) detail::GrowForRead(bytes, filled, limit, secret);
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - filled, 1u << 30));
    DWORD n = 0;
    if (!::ReadFile(file.get(), bytes.data() + filled, want, &n, nullptr)) {
      DWORD error = GetLastError();
      Wipe(bytes);
      result.status = FileRead::Status::kCannotRead;
      result.problem = "it cannot be read (" + SystemError(error) + ")";
      return result;
    }
    if (n == 0) break;
    filled += n;
  }
  if (secret) Wipe(bytes.data() + filled, bytes.size() - filled);
  bytes.resize(filled);

  result.status = FileRead::Status::kRead;
  result.identity = *before;
  std::optional<FileIdentity> after = IdentityOf(file.get());
  result.changedWhileRead = !after || !(*after == *before);
  return result;
}

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& error) {
  std::string folder = FolderOf(path);
  std::wstring widePath;
  if (!ToWidePath(path, widePath)) {
    error = "cannot write " + path + ": the name is not code page 936 text";
    return false;
  }
  std::wstring temp;
  HANDLE created = CreateBeside(widePath, L".tmp-", folder, temp, error);
  if (created == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  DWORD saved = ERROR_SUCCESS;
  {
    Handle file(created);
    while (ok && !bytes.empty()) {
      DWORD n = 0;
      DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      ok = ::WriteFile(file.get(), bytes.data(), want, &n, nullptr) != 0;
      bytes.remove_prefix(n);
    }
    ok = ok && FlushFileBuffers(file.get());
    if (!ok) saved = GetLastError();
  }
  if (ok && !RenameOver(temp, widePath)) {
    ok = false;
    saved = GetLastError();
  }
  if (!ok) {
    DeleteFileW(temp.c_str());
    error = "cannot write " + path + ": " + SystemError(saved);
    return false;
  }
  return true;
}

bool CreateNewFile(const std::string& path,
                   const std::function<bool(const std::string& beside, std::string& error)>& fill,
                   std::string& error) {
  std::string folder = FolderOf(path);
  std::wstring widePath;
  if (!ToWidePath(path, widePath)) {
    error = "cannot write " + path + ": the name is not code page 936 text";
    return false;
  }
  std::wstring beside;
  HANDLE created = CreateBeside(widePath, L".partial-", folder, beside, error);
  if (created == INVALID_HANDLE_VALUE) return false;
  CloseHandle(created);
  std::string besideName;
  bool ok = FromWide(beside, besideName) && fill(besideName, error);
  // Without MOVEFILE_REPLACE_EXISTING a rename takes the name only where none stands.
  if (ok && !MoveFileExW(beside.c_str(), widePath.c_str(), MOVEFILE_WRITE_THROUGH)) {
    error = "cannot write " + path + ": " + SystemError(GetLastError());
    ok = false;
  }
  DeleteFileW(beside.c_str());
  return ok;
}

std::string MakeTempFolder(std::string_view prefix) {
  wchar_t base[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, base);
  std::wstring widePrefix;
  if (n == 0 || n > MAX_PATH || !ToWide(prefix, widePrefix)) return {};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring folder = std::wstring(base, n) + widePrefix + RandomSuffix();
    if (CreateDirectoryW(folder.c_str(), nullptr)) {
      std::string out;
      if (FromWide(folder, out)) return out;
      RemoveDirectoryW(folder.c_str());
      return {};
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

}  // namespace qirra::os
