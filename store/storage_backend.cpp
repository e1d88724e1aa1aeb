/*
 * Chooses the backend a storage location calls for; the other functions here make one for a single
 * call and let it go.
 */
#include "store/storage_backend.h"

namespace tarven::store {

// A connection string wins over the data folder, which a shared location carries as well.
std::unique_ptr<StorageBackend> makeStorageBackend(const StorageLocation& location) {
  return location.shared() ? makeDatabaseStorage(location.database) : makeFolderStorage(location.dataFolder);
}

// A folder's backend settles them as it is made.
void settleCutShortCopies(const StorageLocation& location) { makeStorageBackend(location); }

void checkDatabaseReachable(const StorageLocation& location) { makeStorageBackend(location)->checkReachable(); }

std::string shownFileName(const StorageLocation& location, std::string_view fileName) {
  return makeStorageBackend(location)->shownFileName(fileName);
}

}  // namespace tarven::store
