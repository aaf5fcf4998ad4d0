// The generated data set: a function catalogue of `plugins` plug-ins with `menus` menu entries
// each, ten plug-ins to a function class, and the texts that every entry is registered with.
//
//   class c     name "CLASS<c>", demo "class-<c>" (the class node's key)
//   plug-in p   name "PLUGIN<p>", demo "Plugin <p>", ID "<p>"            (p from 1)
//   entry m     name "Menu <m>", ID "<m>"                                (m from 1)
//   function    number p × 100000 + m, so keys of the three levels never meet
//
// Names are ASCII, so they are the same bytes in code page 936 and UTF-8, and plug-in names
// are upper case already, so the benchmarks hand the checks the stored key.
#pragma once

#include <cstdint>
#include <string>

namespace zandrik::bench {

inline constexpr int kPluginsPerClass = 10;

struct CatalogueShape {
  int plugins = 0;
  int menus = 0;

  int entries() const { return plugins * menus; }
  int classes() const { return (plugins + kPluginsPerClass - 1) / kPluginsPerClass; }
};

// Plug-ins, entries and classes are numbered from 1, classes from 0.
std::string ClassName(int classIndex);
std::string ClassKey(int classIndex);
std::string PluginName(int plugin);
std::string PluginDescription(int plugin);
std::string MenuName(int menu);
std::int32_t FunctionNumber(int plugin, int menu);

// The catalogue file, UTF-8 encoded, that registers the shape.
std::string CatalogueXml(const CatalogueShape& shape);

}  // namespace zandrik::bench
