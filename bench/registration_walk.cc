/*
 * Walks a generated catalogue from the root through classes and plug-ins to menu entries, and
 * brings each row and node into a store by looking it up first and creating it only when it is
 * absent. A node's code is its parent's code plus the parent's next sequence number, so parents
 * are settled before their children. With FloorWrites::kNone the same walk becomes a check that
 * throws at the first missing row or node.
 */
#include "registration_walk.h"

#include <algorithm>
#include <cstdio>

#include "installation.h"

namespace zandrik::bench {
namespace {

constexpr char kNodeAddress[] = "\x41\xCA\xD0\x42\xC7\xF8";       // A市B区
constexpr char kRootName[] = "\xCF\xB5\xCD\xB3\xB9\xA6\xC4\xDC";  // 系统功能

class Walk {
 public:
  Walk(RegistrationStore& store, FloorWrites writes) : store_(store), writes_(writes) {}

  void Register(const CatalogueShape& shape) {
    for (int c = 0; c < shape.classes(); ++c) {
      // Looked up anew for each class, so a store sees one root lookup a class; only the first can
      // create it.
      std::string root = Root();
      std::string classCode = Node(2, ClassName(c), ClassKey(c), root);
      int first = c * kPluginsPerClass + 1;
      // The last class may be partly filled: with 10 plug-ins a class and 23 in all, class 2 runs
      // from 21 to min(23, 30) = 23.
      int last = std::min(shape.plugins, first + kPluginsPerClass - 1);
      for (int p = first; p <= last; ++p) {
        std::string pluginId = std::to_string(p);
        std::string pluginCode = Node(3, PluginDescription(p), pluginId, classCode);
        for (int m = 1; m <= shape.menus; ++m) {
          std::string menuId = std::to_string(m);
          std::string number = std::to_string(FunctionNumber(p, m));
          Row(pluginId, PluginName(p), PluginDescription(p), menuId, MenuName(m), number);
          // FindNode is given the key alone, without level or parent, so function numbers, plug-in
          // ids and class keys must not coincide, or one node would be taken for another.
          Node(4, MenuName(m), number, pluginCode);
        }
      }
    }
  }

 private:
  // The root has an empty key, so it is found by its name instead.
  std::string Root() {
    std::string code = store_.FindRoot(kRootName);
    if (!code.empty()) return code;
    return Create(1, kRootName, "", "3");
  }

  // The code of the node keyed `key`; created below `parent` when there is none.
  std::string Node(int level, const std::string& name, const std::string& key,
                   const std::string& parent) {
    std::string code = store_.FindNode(key);
    if (!code.empty()) return code;
    return Create(level, name, key, parent);
  }

  std::string Create(int level, const std::string& name, const std::string& key,
                     const std::string& parent) {
    if (writes_ == FloorWrites::kNone) Fail("the repeated floor found no node for " + key);
    char digits[16];
    // Pads to six digits: parent "3000001" and sequence value 12 give "3000001000012".
    std::snprintf(digits, sizeof digits, "%06lld",
                  static_cast<long long>(store_.NextInSequence(parent)));
    std::string code = parent + digits;
    store_.InsertNode(code, name, key, level == 1 ? "" : kNodeAddress, level);
    return code;
  }

  void Row(const std::string& pluginId, const std::string& pluginName,
           const std::string& pluginDescription, const std::string& menuId,
           const std::string& menuName, const std::string& number) {
    // A row counts as present by plug-in name and menu id alone; its other values are not compared
    // or updated.
    if (store_.FindRow(pluginName, menuId)) return;
    if (writes_ == FloorWrites::kNone) Fail("the repeated floor found no row for " + number);
    store_.InsertRow(pluginId, pluginName, pluginDescription, menuId, menuName, number);
  }

  RegistrationStore& store_;
  FloorWrites writes_;
};

}  // namespace

void WalkRegistration(RegistrationStore& store, const CatalogueShape& shape, FloorWrites writes) {
  Walk(store, writes).Register(shape);
}

}  // namespace zandrik::bench
