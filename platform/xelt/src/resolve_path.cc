// Where a settings file named without a directory is looked for.
#include <cstring>

#include "qirra/ini.h"
#include "qirra/thread_owned.h"
#include "resolve_path_system.h"

namespace qirra::ini {

namespace {

// The directory that `file` is looked for in, and whether a separator goes between it and the
// name; an empty directory when the name stands as given. `storage` holds the current
// directory when that is the one.
struct Place {
  std::string_view directory;
  bool separator = false;
};

Place PlaceOf(std::string_view file, std::string& storage) {
  Place place;
  if (file.empty() || detail::NamesAFolder(file)) return place;
  // The variable is read at every call so that a changed setting takes effect at once.
  const char* configDir = detail::ConfigDirectory();
  if (configDir != nullptr && *configDir != '\0') {
    place.directory = configDir;
  } else {
    detail::CurrentDirectoryInto(storage);
    place.directory = storage;
  }
  place.separator = !place.directory.empty() && !detail::IsSeparator(place.directory.back());
  return place;
}

}  // namespace

std::string ResolvePath(std::string_view file) {
  std::string path;
  ResolvePathInto(file, path);
  return path;
}

void ResolvePathInto(std::string_view file, std::string& out) {
  std::string storage;
  Place place = PlaceOf(file, storage);
  out.assign(place.directory);
  if (place.separator) out += detail::Separator();
  out.append(file);
}

bool ResolvesTo(std::string_view file, std::string_view path) {
  // Asked at every cached check. The name ends the path, and what stands before it is told
  // from the variable in place: no directory is copied or measured while it is set.
  if (path.size() <= file.size() ||
      std::memcmp(path.data() + (path.size() - file.size()), file.data(), file.size()) != 0)
    return path == file && (file.empty() || detail::NamesAFolder(file));
  // A name that stands as given is the whole path, which is longer here.
  if (file.empty() || detail::NamesAFolder(file)) return false;
  std::string_view before(path.data(), path.size() - file.size());
  const char* configDir = detail::ConfigDirectory();
  if (configDir != nullptr && *configDir != '\0') {
    // `before` is the directory itself, or the directory and the separator put after it.
    if (std::strncmp(configDir, before.data(), before.size()) == 0 &&
        configDir[before.size()] == '\0')
      return detail::IsSeparator(before.back());
    std::size_t bare = before.size() - 1;
    return before.back() == detail::Separator() &&
           std::strncmp(configDir, before.data(), bare) == 0 && configDir[bare] == '\0' &&
           !detail::IsSeparator(configDir[bare - 1]);
  }
  // The current directory is read into memory the thread keeps.
  struct Storage {
    std::string directory;
  };
  std::string& storage = ThreadOwned<Storage>().directory;
  Place place = PlaceOf(file, storage);
  if (!path.starts_with(place.directory)) return false;
  path.remove_prefix(place.directory.size());
  if (place.separator) {
    if (path.empty() || path.front() != detail::Separator()) return false;
    path.remove_prefix(1);
  }
  return path == file;
}

}  // namespace qirra::ini
