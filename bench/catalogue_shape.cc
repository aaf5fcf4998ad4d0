/*
 * Derives the names and numbers of the generated catalogue from its indices and joins them into
 * XML, class by class. The texts go in unescaped, since they hold only letters, digits, spaces and
 * hyphens.
 */
#include "catalogue_shape.h"

#include <algorithm>

namespace zandrik::bench {

std::string ClassName(int classIndex) { return "CLASS" + std::to_string(classIndex); }

std::string ClassKey(int classIndex) { return "class-" + std::to_string(classIndex); }

std::string PluginName(int plugin) { return "PLUGIN" + std::to_string(plugin); }

std::string PluginDescription(int plugin) { return "Plugin " + std::to_string(plugin); }

std::string MenuName(int menu) { return "Menu " + std::to_string(menu); }

// Unique only while `menu` stays below 100000: plug-in 12, entry 5 gives 1200005.
std::int32_t FunctionNumber(int plugin, int menu) { return plugin * 100000 + menu; }

std::string CatalogueXml(const CatalogueShape& shape) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n";
  for (int c = 0; c < shape.classes(); ++c) {
    xml += " <FunClass name=\"" + ClassName(c) + "\" demo=\"" + ClassKey(c) + "\">\n";
    int first = c * kPluginsPerClass + 1;
    // The last class may be short: with 12 plug-ins, class 1 runs from 11 to min(12, 20) = 12.
    int last = std::min(shape.plugins, first + kPluginsPerClass - 1);
    for (int p = first; p <= last; ++p) {
      xml += "  <Plugin name=\"" + PluginName(p) + "\" demo=\"" + PluginDescription(p) +
             "\" ID=\"" + std::to_string(p) + "\">\n";
      for (int m = 1; m <= shape.menus; ++m)
        xml += "   <Menu name=\"" + MenuName(m) + "\" ID=\"" + std::to_string(m) + "\"/>\n";
      xml += "  </Plugin>\n";
    }
    xml += " </FunClass>\n";
  }
  return xml + "</root>\n";
}

}  // namespace zandrik::bench
