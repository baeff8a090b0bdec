#pragma once
// Library entries written as JSON in a test, read as the launch reads them: as elements of a
// version file's `libraries` list.
#include <vector>

#include "core/json/json.h"
#include "launch/version_document.h"

namespace zl::test {

inline std::vector<LibraryEntry> library_entries(const std::vector<Json>& entries) {
  return read_version_document(Json{{"libraries", entries}}).libraries;
}

inline LibraryEntry library_entry(const Json& entry) { return library_entries({entry}).at(0); }

}  // namespace zl::test
