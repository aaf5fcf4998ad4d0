// The rows and nodes that registration's floors write, in the order in which the import
// writes them, apart from how a floor reaches its database: the catalogue of a shape walked
// class by class, each node looked up by its key before it is made below its parent with the
// next code of the parent's sequence, each row looked up by its key before it is inserted.
// The SQLite floor (sqlite_floor.cc) and the libpq floor (libpq_floor.cc) give the store.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue_shape.h"

namespace zandrik::bench {

// Registration's floors: the catalogue's rows and nodes written as the import writes them
// (the same rows, the same nodes with the same generated codes, looked up first), or only
// the lookups of a repeated run.
enum class FloorWrites {
  kEachOwnTransaction,  // every write its own transaction, as the import must write
  kOneTransaction,      // everything in one transaction, for comparison
  kNone,                // a repeated run of an unchanged catalogue: the lookups alone
};

// One statement each, prepared once by the floor; a failure throws (installation.h's Fail).
class RegistrationStore {
 public:
  virtual ~RegistrationStore() = default;
  // The code of the root node named `name`, empty when there is none.
  virtual std::string FindRoot(const std::string& name) = 0;
  // The code of the node keyed `key` (empty when there is none), its name read as well.
  virtual std::string FindNode(const std::string& key) = 0;
  // The sequence of `parent` moved on by one; its new value.
  virtual std::int64_t NextInSequence(const std::string& parent) = 0;
  virtual void InsertNode(const std::string& code, const std::string& name, const std::string& key,
                          const std::string& address, int level) = 0;
  // Whether the row of (plug-in name, menu id) is there, its six values read as well.
  virtual bool FindRow(const std::string& pluginName, const std::string& menuId) = 0;
  virtual void InsertRow(const std::string& pluginId, const std::string& pluginName,
                         const std::string& pluginDescription, const std::string& menuId,
                         const std::string& menuName, const std::string& number) = 0;
};

// Writes (or with kNone only looks up) the rows and nodes of `shape` through `store`; the
// transactions are the caller's. kNone throws when a row or node is missing.
void WalkRegistration(RegistrationStore& store, const CatalogueShape& shape, FloorWrites writes);

}  // namespace zandrik::bench
