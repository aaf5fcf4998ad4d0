// One section of the registry read as a data source. Internal to qirra_db.
#pragma once

#include <optional>
#include <string_view>

#include "qirra/db.h"
#include "qirra/ini.h"

namespace qirra::db::detail {

// The data source that `section` of `document` describes, with relative file names made
// absolute against `folder` (the registry's directory, "" for none); nullopt when the section
// does not describe a usable data source, with `*problem` (when not null) set to why, in
// words for the person who edits the file.
std::optional<DataSource> DataSourceFromSection(const ini::Document& document,
                                                const ini::Section& section,
                                                std::string_view folder,
                                                std::string* problem = nullptr);

}  // namespace qirra::db::detail
