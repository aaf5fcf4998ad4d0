// Basic Windows-style types shared by the platform libraries and their hosts.
//
// `AFX_LONG` is the 32-bit integer that Windows spells `long`; on LP64 systems `long` is
// 64-bit, so every interface that carries a Windows `long` uses this type instead.
#pragma once

#include <cstdint>

// An HRESULT from its 32-bit pattern.
#define QIRRA_HRESULT(x) static_cast<HRESULT>(static_cast<std::uint32_t>(x))

#if defined(_WIN32)
// Windows defines the result codes and their tests itself (as macros); every Windows host
// includes <windows.h> or <winerror.h> before this header, so its definitions are the ones.
#include <winerror.h>

typedef long AFX_LONG;
typedef long HRESULT;  // as <winnt.h> has it
typedef int BOOL;      // as <windef.h> has it
#else
typedef std::int32_t AFX_LONG;
typedef std::int32_t HRESULT;
typedef int BOOL;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOINTERFACE = QIRRA_HRESULT(0x80004002u);
constexpr HRESULT E_POINTER = QIRRA_HRESULT(0x80004003u);
constexpr HRESULT E_FAIL = QIRRA_HRESULT(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = QIRRA_HRESULT(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = QIRRA_HRESULT(0x80070057u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
#endif

#include "qirra/export.h"
