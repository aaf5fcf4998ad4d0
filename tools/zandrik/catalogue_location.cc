/*
 * Turns an application directory into the path of its function catalogue and refuses a path that
 * the XML layer cannot load. RequireAppDirCatalogue chains the two steps: CatalogueFile builds the
 * path, then RequireLoadableCatalogue throws or lets it through. AppDirFromTerminal comes before
 * them, making typed text an absolute directory.
 */
#include "catalogue_location.h"

#include <filesystem>

#include "catalogue/catalogue_reader.h"
#include "cli_error.h"
#include "qirra/os.h"
#include "qirra/xml.h"
#include "terminal_text.h"
#include "tool_os.h"

namespace zandrik::cli {

std::string CatalogueFile(const std::string& appDir) {
  // An application directory ends in the separator, as the library's own does.
  std::string directory = qirra::os::WithTrailingSeparator(appDir);
  return std::string(CataloguePath(CString(directory.c_str())).View());
}

std::string CatalogueName() { return std::string(CataloguePath(CString()).View()); }

void RequireLoadableCatalogue(const std::string& path, const std::string& missingFix) {
  std::error_code ec;
  const std::string shown = os::ShownPath(path);
  if (!std::filesystem::exists(os::FsPath(path), ec))
    throw SetupError("no catalogue: " + shown + " does not exist; " + missingFix);
  // Tested before the XML load, so that an application directory given in place of its catalogue
  // gets the --app-dir hint and not a parser message.
  if (std::filesystem::is_directory(os::FsPath(path), ec)) {
    throw UsageError(shown + " is a folder, not a catalogue file: an application directory's " +
                     "catalogue is " + os::ShownPath(CatalogueFile(path)) +
                     ", named by --app-dir " + shown);
  }
  CString problem = xmlLoadFileProblem(path.c_str());
  if (!problem.IsEmpty()) {
    throw SetupError(shown + " cannot be read as XML: " + OneLine(Printable(problem.View())) +
                     "; correct the file, registration reads nothing from it");
  }
}

std::string AppDirFromTerminal(const std::string& typed) {
  std::error_code ec;
  std::string appDir = os::PathText(
      std::filesystem::absolute(os::FsPath(os::PathFromTerminal(typed, "--app-dir")), ec)
          .lexically_normal());
  // lexically_normal keeps a trailing separator, so "/srv/app/" still ends in one here; the size
  // test keeps the root "/" from becoming empty.
  if (appDir.size() > 1 && qirra::os::IsSeparator(appDir.back())) appDir.pop_back();
  return appDir;
}

std::string RequireAppDirCatalogue(const std::string& appDir) {
  const std::string catalogue = CatalogueFile(appDir);
  RequireLoadableCatalogue(
      catalogue, "give --app-dir DIR, the application directory that holds " + CatalogueName());
  return catalogue;
}

}  // namespace zandrik::cli
