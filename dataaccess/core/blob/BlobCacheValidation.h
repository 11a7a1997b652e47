// TValidateBlobCacheThread: a background walk over a database's swap folder that deletes the swap files whose
// blob is gone; StartBlobCacheValidation starts one, and unload stops and awaits every one still running.
#pragma once

#include <ibase.h>

#include <memory>
#include <string>

#include "platform/stringlist.h"
#include "platform/system.h"

namespace varenta {

class TDACDatabase;
class TDACTransaction;

class TValidateBlobCacheThread : public plat::TThread {
public:
    // Takes what it needs of Database now: the thread never touches the caller's component.
    explicit TValidateBlobCacheThread(TDACDatabase& Database);
    ~TValidateBlobCacheThread() override;

protected:
    void Execute() override;

private:
    void WalkFolder(const std::string& Folder, int Depth);
    void ValidateFile(const std::string& FileName);
    // Whether the server still opens the blob; connects on first need.
    bool BlobGone(const ISC_QUAD& BlobID);
    bool StopAsked() const;

    std::string FDBName;
    std::string FLibraryName;
    std::string FSwapDirectory;
    plat::Integer FSQLDialect = 3;
    plat::TStringList FParams;
    std::unique_ptr<TDACDatabase> FDatabase;
    std::unique_ptr<TDACTransaction> FTransaction;
};

// One validation thread for a connected database whose swap folder exists.
void StartBlobCacheValidation(TDACDatabase& Database);
// Validation threads started and not yet ended (each ends after its connection is closed).
plat::Integer RunningBlobCacheValidations();
// Blocks until no validation thread runs.
void WaitForBlobCacheValidations();
// At unload: every running thread is asked to stop (checked between files) and awaited; none starts afterwards,
// until the core is initialised again (AllowBlobCacheValidations).
void StopBlobCacheValidations();
void AllowBlobCacheValidations();

} // namespace varenta
