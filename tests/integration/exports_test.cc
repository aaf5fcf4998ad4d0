// The shared library as a host sees it: its name, its exported symbols, and loading it.
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "qirra/winapp.h"

namespace {

// Both forms of each name are kept because dlsym looks symbols up by the mangled one, while the
// demangled one lets a test compare readable signatures.
struct DynamicSymbols {
  std::set<std::string> names;      // as stored (mangled)
  std::set<std::string> demangled;  // with their signatures
  std::string soname;
};

// A name that is not a mangled C++ name gives a non-zero status and comes back unchanged, so a
// symbol with C linkage shows up under its plain name. The text is allocated with malloc, hence
// free, which also accepts null.
std::string Demangle(const std::string& name) {
  int status = 0;
  char* text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  std::string result = status == 0 && text != nullptr ? text : name;
  std::free(text);
  return result;
}

// The defined, global symbols of the dynamic symbol table and the SONAME of an ELF64 file.
DynamicSymbols ReadDynamicSymbols(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  // The stream was opened at its end, so tellg gives the file's size. For a file that did not open
  // it gives -1, which becomes 0 here, and the size check below then reports the failure.
  std::vector<char> bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  DynamicSymbols result;
  if (bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0 ||
      bytes[EI_CLASS] != ELFCLASS64) {
    ADD_FAILURE() << path << " is no ELF64 file";
    return result;
  }
  auto header = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
  auto sections = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + header->e_shoff);
  for (int i = 0; i < header->e_shnum; ++i) {
    const Elf64_Shdr& section = sections[i];
    // In the two section types handled below, sh_link is the index of the string table that
    // st_name and d_val are offsets into.
    const char* strings = bytes.data() + sections[section.sh_link].sh_offset;
    if (section.sh_type == SHT_DYNSYM) {
      auto symbols = reinterpret_cast<const Elf64_Sym*>(bytes.data() + section.sh_offset);
      for (std::size_t k = 0; k < section.sh_size / sizeof(Elf64_Sym); ++k) {
        const Elf64_Sym& symbol = symbols[k];
        int binding = ELF64_ST_BIND(symbol.st_info);
        // Undefined symbols are the library's imports, not its exports.
        if (symbol.st_shndx == SHN_UNDEF || symbol.st_shndx == SHN_ABS) continue;
        // Weak and unique symbols count too: inline functions and template instances that leak out
        // of the library are usually bound that way.
        if (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE) continue;
        std::string name = strings + symbol.st_name;
        result.names.insert(name);
        result.demangled.insert(Demangle(name));
      }
    } else if (section.sh_type == SHT_DYNAMIC) {
      auto entries = reinterpret_cast<const Elf64_Dyn*>(bytes.data() + section.sh_offset);
      for (std::size_t k = 0; k < section.sh_size / sizeof(Elf64_Dyn); ++k)
        if (entries[k].d_tag == DT_SONAME) result.soname = strings + entries[k].d_un.d_val;
    }
  }
  return result;
}

TEST(ExportsTest, OnlyTheNineEntryPointsAreExported) {
  DynamicSymbols symbols = ReadDynamicSymbols(ZANDRIK_LIBRARY_FILE);
  // Comparing whole sets makes an extra symbol fail as well as a missing one. A changed parameter
  // type also fails, but a changed return type does not, since the mangled name of an ordinary
  // function leaves it out.
  EXPECT_EQ(symbols.demangled,
            (std::set<std::string>{
                "_ZandrikInit()",
                "_ZandrikAddFunRoot(CGroupUserObj*)",
                "_ZandrikAddFuntion(CGroupUserObj*, int, CString, CString, CString, CString, "
                "CString&)",
                "_ZandrikInitGruObj()",
                "_ZandrikFunIsExist(int, CString, CString)",
                "_FunPvCreate()",
                "_FunPvInitObj(CZandrikObj*, int)",
                "_FunPvIsFunExist(CZandrikObj*, CString, int)",
                "_FunPvDelete(CZandrikObj*)",
            }));
}

// The functions of zandrik_c.h, by their C names; the same on every system.
const std::set<std::string> kCInterface = {
    "zandrik_register",      "zandrik_registerA",           "zandrik_check",
    "zandrik_checkA",        "zandrik_checker_create",      "zandrik_checker_bind",
    "zandrik_checker_check", "zandrik_checker_checkA",      "zandrik_checker_free",
    "zandrik_last_failure",  "zandrik_last_failure_reason",
};

TEST(ExportsTest, TheCInterfaceExportsItsFunctionsAndNothingElse) {
  DynamicSymbols symbols = ReadDynamicSymbols(ZANDRIK_C_LIBRARY_FILE);
  EXPECT_EQ(symbols.names, kCInterface);
  EXPECT_EQ(symbols.soname, "libzandrik_c.so.1");
}

TEST(ExportsTest, SonameAndFileCarryTheVersion) {
  EXPECT_EQ(ReadDynamicSymbols(ZANDRIK_LIBRARY_FILE).soname, "libzandrik.so.1");
  std::string file = ZANDRIK_LIBRARY_FILE;
  EXPECT_TRUE(file.ends_with("libzandrik.so.1.0.0.1")) << file;
}

TEST(LoadingTest, ConstructsTheApplicationObjectAndResolvesEveryExport) {
  ASSERT_EQ(AfxGetApp(), nullptr) << "this test program has no application object of its own";
  // RTLD_NOW resolves every function reference at load, so a missing dependency fails here and not
  // at some later call.
  void* library = dlopen(ZANDRIK_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_NE(AfxGetApp(), nullptr);

  for (const std::string& name : ReadDynamicSymbols(ZANDRIK_LIBRARY_FILE).names)
    EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;

  // Null objects through the loaded library: no effect, answer 0.
  using Delete = void (*)(void*);
  using Init = int (*)(void*, std::int32_t);
  // The numbers are name lengths: 12 for _FunPvDelete, 11 for CZandrikObj. The final i in the next
  // name is its int parameter.
  auto remove = reinterpret_cast<Delete>(dlsym(library, "_Z12_FunPvDeleteP11CZandrikObj"));
  auto init = reinterpret_cast<Init>(dlsym(library, "_Z13_FunPvInitObjP11CZandrikObji"));
  ASSERT_NE(remove, nullptr);
  ASSERT_NE(init, nullptr);
  remove(nullptr);
  EXPECT_EQ(init(nullptr, 7), 0);

  // The function pointers above must not be called after this.
  EXPECT_EQ(dlclose(library), 0);
  EXPECT_EQ(AfxGetApp(), nullptr) << "unloading destroys the application object";
}

}  // namespace
