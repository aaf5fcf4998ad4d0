// The function tree: four levels of groups of the function tree's group type (see
// bindings/directory_calls.h), written by the tree writer and read by the checks.
//
//   level 1  root node      name "系统功能", empty key, code generated under "3"
//   level 2  class node     keyed by the class's description
//   level 3  plug-in node   keyed by the plug-in ID text
//   level 4  menu node      keyed by the entry's function number text
//
// Every node below the root carries the address "A市B区". Texts are code page 936 bytes,
// written as escaped literals because the sources are UTF-8.
#pragma once

namespace zandrik {

inline constexpr char kRootNodeName[] = "\xCF\xB5\xCD\xB3\xB9\xA6\xC4\xDC";  // 系统功能
inline constexpr char kRootParentCode[] = "3";
inline constexpr char kNodeAddress[] = "\x41\xCA\xD0\x42\xC7\xF8";  // A市B区

inline constexpr int kRootLevel = 1;
inline constexpr int kClassLevel = 2;
inline constexpr int kPluginLevel = 3;
inline constexpr int kMenuLevel = 4;

}  // namespace zandrik
