#include "catalogue_plan.h"

#include "catalogue/catalogue_reader.h"
#include "catalogue/catalogue_walk.h"
#include "model/function_number.h"
#include "model/function_tree.h"

namespace zandrik::cli {

namespace {

std::string Text(const CString& text) { return std::string(text.View()); }

// The nodes are those that the import asks the tree writer for, with the texts it hands over
// (a class without a name and a plug-in without a name or an ID get none).
class Planner : public CatalogueVisitor {
 public:
  void Class(IXMLDOMElement* /*element*/, const ClassAttributes& c) override {
    if (!c.name.IsEmpty()) plan_.nodes.push_back({kClassLevel, Text(c.description), Text(c.name)});
  }
  void Plugin(IXMLDOMElement* /*element*/, const PluginAttributes& p, bool hasChildNodes) override {
    if (hasChildNodes && !p.name.IsEmpty() && !p.id.IsEmpty())
      plan_.nodes.push_back({kPluginLevel, Text(p.id), Text(p.description)});
  }
  void Entry(IXMLDOMElement* /*element*/, const PluginAttributes& p,
             const EntryAttributes& e) override {
    ++plan_.entries;
    if (e.name.IsEmpty() || e.id.IsEmpty()) return;
    std::string number(DecimalText(FunctionNumber(p.id.View(), e.id.View())).view());
    plan_.rows[{Text(p.name), Text(e.id)}] = {Text(p.id), Text(p.name), Text(p.description),
                                              Text(e.id), Text(e.name), number};
    plan_.nodes.push_back({kMenuLevel, number, Text(e.name)});
  }

  CataloguePlan Take() { return std::move(plan_); }

 private:
  CataloguePlan plan_;
};

}  // namespace

CataloguePlan PlanCatalogue(const std::string& path) {
  Planner planner;
  CatalogueDocument catalogue = CatalogueDocument::Load(path.c_str());
  if (catalogue) WalkCatalogue(catalogue, planner);
  return planner.Take();
}

}  // namespace zandrik::cli
