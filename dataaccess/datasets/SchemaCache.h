// The schema cache files of a connection: the field-metadata cache in the given file, the dataset-definition
// cache beside it with ".dt" and the error-message cache with ".err". The datasets unit makes the process-wide
// caches in one order (the repository presence list, the field-metadata, dataset-definition and error-message
// caches) and frees them at finalisation.
#pragma once

#include <string>

namespace varenta {

// Saves the three caches; an empty cache deletes its old file.
void SaveSchemaCacheFiles(const std::string& FileName);
// Loads the three caches (each is cleared first), sets whether the first two check their entries with the server
// on first use, and answers whether the field-metadata file existed.
bool LoadSchemaCacheFiles(const std::string& FileName, bool Validate);

// Referenced by every file that owns one of the caches, so that a program using any of them links the unit.
extern const bool SchemaCacheUnitRegistered;

} // namespace varenta
