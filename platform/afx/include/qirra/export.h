// Marks for the compiler in the platform's public headers, each standing for nothing where the
// compiler has no such mark.
//
// What each platform library exports. Symbols of the platform's shared libraries are hidden
// unless marked with their library's QIRRA_<LIBRARY>_API: it exports while that library is
// built (the build defines QIRRA_<LIBRARY>_BUILDING) and imports everywhere else, with
// dllexport and dllimport on Windows and default visibility on ELF systems.
#pragma once

//
// On Windows, code that is linked once against the DLLs and once against static stand-ins of
// them (the library's core and the tests on the recording fakes) is built with
// QIRRA_NO_DLLIMPORT: its calls then go through the import libraries' thunks, which a static
// definition satisfies too.
#if defined(_WIN32)
#define QIRRA_EXPORT __declspec(dllexport)
#if defined(QIRRA_NO_DLLIMPORT)
#define QIRRA_IMPORT
#else
#define QIRRA_IMPORT __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define QIRRA_EXPORT __attribute__((visibility("default")))
#define QIRRA_IMPORT __attribute__((visibility("default")))
#else
#define QIRRA_EXPORT
#define QIRRA_IMPORT
#endif

#if defined(QIRRA_AFX_BUILDING)
#define QIRRA_AFX_API QIRRA_EXPORT
#else
#define QIRRA_AFX_API QIRRA_IMPORT
#endif

#if defined(QIRRA_XELT_BUILDING)
#define QIRRA_XELT_API QIRRA_EXPORT
#else
#define QIRRA_XELT_API QIRRA_IMPORT
#endif

#if defined(QIRRA_DB_BUILDING)
#define QIRRA_DB_API QIRRA_EXPORT
#else
#define QIRRA_DB_API QIRRA_IMPORT
#endif

#if defined(QIRRA_ADO_BUILDING)
#define QIRRA_ADO_API QIRRA_EXPORT
#else
#define QIRRA_ADO_API QIRRA_IMPORT
#endif

#if defined(QIRRA_WK_BUILDING)
#define QIRRA_WK_API QIRRA_EXPORT
#else
#define QIRRA_WK_API QIRRA_IMPORT
#endif

#if defined(QIRRA_XML_BUILDING)
#define QIRRA_XML_API QIRRA_EXPORT
#else
#define QIRRA_XML_API QIRRA_IMPORT
#endif

// A function whose arguments from `first` on are checked against the printf format in
// argument `formatIndex` (members count `this` as argument 1).
#if defined(__GNUC__)
#define QIRRA_PRINTF_LIKE(formatIndex, first) \
  __attribute__((__format__(__printf__, formatIndex, first)))
#else
#define QIRRA_PRINTF_LIKE(formatIndex, first)
#endif
