/*
 * Builds the catalogue's XML by plain concatenation in three nested loops; the generated values
 * hold only letters and digits, so nothing needs escaping.
 */
#include "generated_catalogue.h"

namespace zandrik::testing {

std::string GeneratedCatalogue(int classes, int plugins, int entries) {
  std::string xml = "<root>\n";
  for (int c = 0; c < classes; ++c) {
    std::string number = std::to_string(c);
    xml += "<FunClass name=\"class";
    xml += number + "\" demo=\"c" + number + "\">\n";
    for (int p = 0; p < plugins; ++p) {
      // Plug-in IDs run on across classes: with 3 plug-ins a class, class 1 starts at 4. Menu IDs
      // below restart at 1 in each plug-in.
      std::string id = std::to_string(c * plugins + p + 1);
      xml += "<Plugin name=\"plugin";
      xml += id + "\" demo=\"P" + id + "\" ID=\"" + id + "\">\n";
      for (int e = 1; e <= entries; ++e) {
        std::string menu = std::to_string(e);
        xml += "<Menu name=\"entry";
        xml += menu + "\" ID=\"" + menu + "\"/>\n";
      }
      xml += "</Plugin>\n";
    }
    xml += "</FunClass>\n";
  }
  return xml + "</root>\n";
}

}  // namespace zandrik::testing
