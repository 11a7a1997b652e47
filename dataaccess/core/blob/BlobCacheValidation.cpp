// The swap-folder validation thread and the count of running ones.
#include "dataaccess/core/blob/BlobCacheValidation.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

#include "dataaccess/core/blob/BlobStream.h"
#include "dataaccess/core/blob/BlobSwapFile.h"
#include "dataaccess/core/client/Errors.h"
#include "dataaccess/core/connection/Database.h"
#include "dataaccess/core/connection/Hooks.h"
#include "dataaccess/core/connection/Transaction.h"
#include "platform/module.h"

using namespace plat;
namespace fs = std::filesystem;

namespace varenta {

namespace {

struct TValidations {
    std::mutex Lock;
    std::condition_variable Ended;
    Integer Running = 0;
    std::atomic<bool> Stopping{false};
};
// Lives through a program's exit (units finalise during it); a module frees it at unload, first of the core's
// objects: a running validation uses a database and the client library. The threads have ended by then.
plat::detail::TModuleObject<TValidations> g_validations;
const plat::detail::TModuleFinalizer ValidationsFinalizer{34, [] {
                                                              if (g_validations.Find()) StopBlobCacheValidations();
                                                              g_validations.Free();
                                                          }};
TValidations& Validations() {
    return g_validations.Get();
}

// Folders deeper than this are not walked: the swap layout is three levels.
constexpr int MaxDepth = 32;

// The server's answers for a blob that is not there (any other failure keeps the file).
constexpr ISC_STATUS BlobNotFound = 335544382;
constexpr ISC_STATUS InvalidBlobId = 335544329;

} // namespace

TValidateBlobCacheThread::TValidateBlobCacheThread(TDACDatabase& Database)
    : TThread(true), FDBName(Database.DBName()), FLibraryName(Database.LibraryName()),
      FSwapDirectory(Database.BlobSwapSupport().SwapDirectory()), FSQLDialect(Database.SQLDialect()) {
    FParams.Assign(&Database.DBParams());
}

TValidateBlobCacheThread::~TValidateBlobCacheThread() = default;

bool TValidateBlobCacheThread::StopAsked() const {
    return Terminated() || Validations().Stopping.load();
}

void TValidateBlobCacheThread::Execute() {
    try {
        WalkFolder(FSwapDirectory, 0);
        if (FTransaction && FTransaction->Active()) FTransaction->Commit();
    } catch (const std::exception&) {
        // A database that cannot be reached leaves every file as it is.
    }
    FTransaction.reset();
    FDatabase.reset();
    TValidations& v = Validations();
    std::lock_guard guard(v.Lock);
    --v.Running;
    v.Ended.notify_all();
}

void TValidateBlobCacheThread::WalkFolder(const std::string& Folder, int Depth) {
    if (Depth > MaxDepth) return;
    std::error_code ec;
    std::vector<std::string> files, folders;
    for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
        // A link may lead out of the swap folder: it is neither followed nor touched.
        if (it->is_symlink(ec)) continue;
        if (it->is_directory(ec))
            folders.push_back(it->path().string());
        else if (it->is_regular_file(ec) && it->path().extension() == ".blb")
            files.push_back(it->path().string());
    }
    for (const std::string& f : files) {
        if (StopAsked()) return;
        ValidateFile(f);
    }
    for (const std::string& f : folders) {
        if (StopAsked()) return;
        WalkFolder(f, Depth + 1);
    }
}

void TValidateBlobCacheThread::ValidateFile(const std::string& FileName) {
    TCriticalSection* lock = BlobSwapLock();
    if (!lock) return;
    TLock guard(*lock);
    TBlobSwapHeader header;
    switch (ReadBlobSwapFile(FileName, header, nullptr)) {
    case bsrMissing: // another validation was here first
        return;
    case bsrInvalid:
        DeleteBlobSwapFile(FileName);
        return;
    case bsrRead:
        if (BlobGone(header.BlobID)) DeleteBlobSwapFile(FileName);
        return;
    }
}

bool TValidateBlobCacheThread::BlobGone(const ISC_QUAD& BlobID) {
    if (!FDatabase) {
        // The name as the caller gave it: an embedded database is opened in this process again.
        auto db = std::make_unique<TDACDatabase>(nullptr);
        db->SetName("dbValidateBlobCache");
        db->SetLibraryName(FLibraryName);
        db->SetDBName(FDBName);
        db->SetDBParams(FParams);
        db->SetSQLDialect(FSQLDialect);
        db->SetUseLoginPrompt(false);
        db->SetSynchronizeTime(false);
        db->Open();
        FDatabase = std::move(db);
    }
    if (!FTransaction) {
        auto tr = std::make_unique<TDACTransaction>(nullptr);
        tr->SetName("trValidateBlobCache");
        tr->AddDatabase(FDatabase.get());
        for (const char* line : {"read", "read_committed", "nowait", "rec_version"}) tr->TRParams().Add(line);
        tr->StartTransaction();
        FTransaction = std::move(tr);
    }
    if (BlobExist(&FDatabase->ClientLibrary(), &FDatabase->Handle(), &FTransaction->Handle(), BlobID)) return false;
    return StatusCodeIn({BlobNotFound, InvalidBlobId});
}

void StartBlobCacheValidation(TDACDatabase& Database) {
    if (!Database.Connected()) return;
    std::string dir = Database.BlobSwapSupport().SwapDirectory();
    if (dir.empty() || !DirectoryExists(dir)) return;
    TValidations& v = Validations();
    {
        std::lock_guard guard(v.Lock);
        if (v.Stopping.load()) return;
        ++v.Running;
    }
    TValidateBlobCacheThread* thread = nullptr;
    try {
        thread = new TValidateBlobCacheThread(Database);
    } catch (...) {
        std::lock_guard guard(v.Lock);
        --v.Running;
        v.Ended.notify_all();
        throw;
    }
    thread->FreeOnTerminate = true;
    thread->Start();
}

Integer RunningBlobCacheValidations() {
    TValidations& v = Validations();
    std::lock_guard guard(v.Lock);
    return v.Running;
}

void WaitForBlobCacheValidations() {
    TValidations& v = Validations();
    std::unique_lock guard(v.Lock);
    v.Ended.wait(guard, [&] { return v.Running == 0; });
}

void StopBlobCacheValidations() {
    Validations().Stopping.store(true);
    WaitForBlobCacheValidations();
}

void AllowBlobCacheValidations() {
    Validations().Stopping.store(false);
}

// The core's link line names this, so a connect starts the validation whether or not a program names the blob
// room.
extern "C" const bool VarentaDacBlobRoom =
    (SetBlobCacheHooks({StartBlobCacheValidation, StopBlobCacheValidations}), true);

} // namespace varenta
