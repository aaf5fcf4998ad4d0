// Zandrik.dll as a Windows host sees it: its export table holds the nine entry points and
// nothing else, and its version resource says 1.0.0.1, Chinese (PRC), code page 936.
#include <cxxabi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <set>
#include <string>

namespace {

// The built libraries are loaded as a host would load them, and their export tables and version
// resource are compared with exact expected values. ExportedNames walks the image headers in
// memory and passes each name through Demangle, so C++ and plain C exports can be checked the same
// way. LibraryFile widens the configured path one char at a time, which suits ASCII paths only.
std::wstring LibraryFile() {
  std::string narrow = ZANDRIK_LIBRARY_FILE;
  return std::wstring(narrow.begin(), narrow.end());
}

// A name that is not a C++ symbol, such as zandrik_check, fails to demangle and is returned as it
// stands. The demangled text is allocated with malloc, so it is copied and then freed; freeing
// null does nothing.
std::string Demangle(const char* name) {
  int status = 0;
  char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string result = status == 0 && text != nullptr ? text : name;
  std::free(text);
  return result;
}

// The names in the export directory of the loaded module, demangled.
std::set<std::string> ExportedNames(HMODULE module) {
  // A module loaded normally has its base address as its handle, and the header offsets are added
  // to it. A handle from LOAD_LIBRARY_AS_DATAFILE would not do here.
  auto base = reinterpret_cast<const unsigned char*>(module);
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& entry =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  std::set<std::string> names;
  // Without an export directory its address means nothing, so the result is empty.
  if (entry.Size == 0) return names;
  auto directory = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
  // The table holds offsets from the image base, not pointers, so each entry needs the base added
  // before it can be read as text.
  auto nameTable = reinterpret_cast<const DWORD*>(base + directory->AddressOfNames);
  for (DWORD i = 0; i < directory->NumberOfNames; ++i)
    names.insert(Demangle(reinterpret_cast<const char*>(base + nameTable[i])));
  // Exports by ordinal alone would escape the names: there must be none.
  EXPECT_EQ(directory->NumberOfFunctions, directory->NumberOfNames);
  return names;
}

TEST(DllTest, ExportsTheNineEntryPointsAndNothingElse) {
  HMODULE module = LoadLibraryW(LibraryFile().c_str());
  ASSERT_NE(module, nullptr) << "error " << GetLastError();
  // long is the boundary's 32-bit integer here, and the names carry it.
  std::set<std::string> expected = {
      "_ZandrikInit()",
      "_ZandrikAddFunRoot(CGroupUserObj*)",
      "_ZandrikAddFuntion(CGroupUserObj*, int, CString, CString, CString, CString, CString&)",
      "_ZandrikInitGruObj()",
      "_ZandrikFunIsExist(long, CString, CString)",
      "_FunPvCreate()",
      "_FunPvInitObj(CZandrikObj*, long)",
      "_FunPvIsFunExist(CZandrikObj*, CString, long)",
      "_FunPvDelete(CZandrikObj*)",
  };
  // Comparing whole sets makes a missing export and an extra one both fail.
  EXPECT_EQ(ExportedNames(module), expected);
  // A null object answers 0 and deleting it does nothing, through the names a host binds to.
  using Init = int (*)(void*, long);
  using Delete = void (*)(void*);
  // GetProcAddress needs the mangled name: 13 is the length of _FunPvInitObj, P11CZandrikObj a
  // pointer to that class, and the final l a long. Changing a parameter type changes the name, and
  // the lookup then gives null.
  auto init = reinterpret_cast<Init>(
      reinterpret_cast<void*>(GetProcAddress(module, "_Z13_FunPvInitObjP11CZandrikObjl")));
  auto remove = reinterpret_cast<Delete>(
      reinterpret_cast<void*>(GetProcAddress(module, "_Z12_FunPvDeleteP11CZandrikObj")));
  ASSERT_NE(init, nullptr);
  ASSERT_NE(remove, nullptr);
  EXPECT_EQ(init(nullptr, 7), 0);
  remove(nullptr);
  // Both function pointers are invalid once the module is unloaded, so the calls come first.
  FreeLibrary(module);
}

TEST(DllTest, ZandrikCExportsTheCInterfaceAndNothingElse) {
  std::string narrow = ZANDRIK_C_LIBRARY_FILE;
  HMODULE module = LoadLibraryW(std::wstring(narrow.begin(), narrow.end()).c_str());
  ASSERT_NE(module, nullptr) << "error " << GetLastError();
  // __cdecl names, undecorated, as ZandrikC.def lists them.
  std::set<std::string> expected = {
      "zandrik_register",      "zandrik_registerA",           "zandrik_check",
      "zandrik_checkA",        "zandrik_checker_create",      "zandrik_checker_bind",
      "zandrik_checker_check", "zandrik_checker_checkA",      "zandrik_checker_free",
      "zandrik_last_failure",  "zandrik_last_failure_reason",
  };
  EXPECT_EQ(ExportedNames(module), expected);
  FreeLibrary(module);
}

// The languages under which the module stores its version resource.
BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR found) {
  // The enumeration hands its last argument through unchanged; here it carries the address of the
  // caller's set.
  reinterpret_cast<std::set<WORD>*>(found)->insert(language);
  // FALSE would stop the enumeration at the first language and hide a second one.
  return TRUE;
}

TEST(DllTest, VersionResourceIsStoredUnderChinesePrc) {
  // Loading as a data file is enough to read resources and does not run the library's startup
  // code.
  HMODULE module = LoadLibraryExW(LibraryFile().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr) << "error " << GetLastError();
  std::set<WORD> languages;
  EXPECT_TRUE(EnumResourceLanguagesW(module, MAKEINTRESOURCEW(16) /* RT_VERSION */,
                                     MAKEINTRESOURCEW(VS_VERSION_INFO), AddLanguage,
                                     reinterpret_cast<LONG_PTR>(&languages)));
  EXPECT_EQ(languages, (std::set<WORD>{0x0804}));
  FreeLibrary(module);
}

TEST(DllTest, VersionResourceIs1001ChinesePrc936) {
  std::wstring file = LibraryFile();
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  ASSERT_GT(size, 0u) << "no version resource, error " << GetLastError();
  // VerQueryValueW returns pointers into this block, so it must stay alive and unchanged while
  // fixed, translation and text are in use.
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(file.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  // Each DWORD packs two parts of the version, high word first: 0x00010000 is 1.0 and 0x00000001
  // is 0.1, together 1.0.0.1.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                             reinterpret_cast<void**>(&translation), &length));
  // The length is in bytes here: one language and code page pair is two WORDs.
  ASSERT_GE(length, 4u);
  EXPECT_EQ(translation[0], 0x0804);  // Chinese (PRC)
  EXPECT_EQ(translation[1], 936);

  wchar_t* text = nullptr;
  // The block name joins the language and the code page in hex: 0804, then 03a8, which is 936. It
  // must agree with the translation pair above.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\080403a8\\FileVersion",
                             reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(std::wstring(text), L"1.0.0.1");
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\080403a8\\OriginalFilename",
                             reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(std::wstring(text), L"Zandrik.dll");
}

}  // namespace
