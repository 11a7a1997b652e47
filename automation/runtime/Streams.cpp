// IStream over the platform's memory and file streams: what a control's stream persistence reads and writes.
// Read, Write, Seek, SetSize, Stat (the size only) and Commit; the rest answer E_NOTIMPL.
#include <cerrno>
#include <limits>
#include <memory>
#include <new>
#include <sys/stat.h>

#include "Runtime.h"
#include "RuntimeObject.h"
#include "platform/streams.h"

namespace {

// Runs a stream call; what the platform throws becomes an HRESULT with the message as error info.
template <class F> HRESULT Guarded(F&& Body) {
    // std::bad_alloc is caught before std::exception because it derives from it. Anything else
    // gives E_UNEXPECTED without error info.
    try {
        return Body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        return kt::rt::Fail(E_FAIL, e.what());
    } catch (...) {
        return E_UNEXPECTED;
    }
}

class TStreamObject final : public kt::rt::TRuntimeObject<IStream> {
public:
    explicit TStreamObject(std::unique_ptr<plat::TStream> Stream) : stream_(std::move(Stream)) {}

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        // *pcbRead is zeroed first, so a failure reports 0. With cb 0, a null pv is allowed and
        // the stream is never called. A short read is S_OK with its count.
        if (pcbRead) *pcbRead = 0;
        if (!pv && cb > 0) return E_POINTER;
        return Guarded([&] {
            const auto n = cb > 0 ? stream_->Read(pv, cb) : 0;
            if (pcbRead) *pcbRead = static_cast<ULONG>(n);
            return S_OK;
        });
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (pcbWritten) *pcbWritten = 0;
        if (!pv && cb > 0) return E_POINTER;
        return Guarded([&] {
            const auto n = cb > 0 ? stream_->Write(pv, cb) : 0;
            // A short write fails with E_FAIL, but *pcbWritten still reports what was written.
            if (pcbWritten) *pcbWritten = static_cast<ULONG>(n);
            return n == static_cast<plat::Int64>(cb) ? S_OK : kt::rt::Fail(E_FAIL, "Stream write error");
        });
    }
    HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override {
        return Guarded([&] {
            std::int64_t base = 0;
            // An unknown origin returns before anything moves.
            if (dwOrigin == STREAM_SEEK_CUR)
                base = stream_->Position();
            else if (dwOrigin == STREAM_SEEK_END)
                base = stream_->Size();
            else if (dwOrigin != STREAM_SEEK_SET)
                return STG_E_INVALIDFUNCTION;
            // Before the start, or beyond what a position can hold: refused, the position stays.
            if (dlibMove < 0 ? base + dlibMove < 0 : base > std::numeric_limits<std::int64_t>::max() - dlibMove)
                return STG_E_INVALIDFUNCTION;
            const std::int64_t target = base + dlibMove;
            stream_->Seek(target, plat::soBeginning);
            if (plibNewPosition) *plibNewPosition = static_cast<ULARGE_INTEGER>(target);
            return S_OK;
        });
    }
    HRESULT SetSize(ULARGE_INTEGER libNewSize) override {
        // The platform's size is an int64, so anything larger is refused before the stream is
        // called.
        if (libNewSize > static_cast<ULARGE_INTEGER>(std::numeric_limits<std::int64_t>::max()))
            return STG_E_INVALIDFUNCTION;
        return Guarded([&] {
            stream_->SetSize(static_cast<std::int64_t>(libNewSize));
            return S_OK;
        });
    }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override {
        if (pcbRead) *pcbRead = 0;
        if (pcbWritten) *pcbWritten = 0;
        return E_NOTIMPL;
    }
    // This answers S_OK without calling the stream.
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG* pstatstg, DWORD) override {
        if (!pstatstg) return E_POINTER;
        return Guarded([&] {
            const std::int64_t size = stream_->Size();
            *pstatstg = STATSTG{};
            pstatstg->cbSize = static_cast<ULARGE_INTEGER>(size);
            return S_OK;
        });
    }
    HRESULT Clone(IStream** ppstm) override {
        if (ppstm) *ppstm = nullptr;
        return E_NOTIMPL;
    }

private:
    bool Answers(REFIID riid) const override { return riid == IID_ISequentialStream || riid == IID_IStream; }

    std::unique_ptr<plat::TStream> stream_;
};

HRESULT Hand(std::unique_ptr<plat::TStream> Stream, IStream** Out) {
    // If allocation fails, the constructor never ran, so Stream still owns the platform stream and
    // frees it. The object's count starts at 0, and the AddRef makes it the caller's single
    // reference.
    auto* object = new (std::nothrow) TStreamObject(std::move(Stream));
    if (!object) return E_OUTOFMEMORY;
    object->AddRef();
    *Out = object;
    return S_OK;
}

} // namespace

KTCOM_API HRESULT ktCreateMemoryStream(IStream** ppstm) {
    if (!ppstm) return E_POINTER;
    *ppstm = nullptr;
    // A failing make_unique throws bad_alloc, which Guarded turns into E_OUTOFMEMORY.
    return Guarded([&] { return Hand(std::make_unique<plat::TMemoryStream>(), ppstm); });
}

KTCOM_API HRESULT ktCreateFileStream(const char* path, DWORD mode, IStream** ppstm) {
    if (!ppstm) return E_POINTER;
    *ppstm = nullptr;
    if (!path) return E_POINTER;
    // The low two bits select STGM_READ, STGM_WRITE or STGM_READWRITE. The value 3, or any bit
    // besides these and STGM_CREATE, is refused.
    const DWORD access = mode & 0x3;
    if (access > STGM_READWRITE || (mode & ~(DWORD{0x3} | STGM_CREATE)) != 0)
        return kt::rt::Fail(E_INVALIDARG, "Invalid stream mode");
    plat::Word fileMode = plat::fmOpenRead;
    // STGM_CREATE wins over the access bits. For example, STGM_CREATE | STGM_READ still opens with
    // fmCreate.
    if (mode & STGM_CREATE)
        fileMode = plat::fmCreate;
    else if (access == STGM_WRITE)
        fileMode = plat::fmOpenWrite;
    else if (access == STGM_READWRITE)
        fileMode = plat::fmOpenReadWrite;
    struct stat st {};
    // Without STGM_CREATE, a missing file gives STG_E_FILENOTFOUND before any open. Other stat
    // errors go on to the open, and whatever it throws becomes an HRESULT through Guarded.
    if (!(mode & STGM_CREATE) && ::stat(path, &st) != 0 && errno == ENOENT)
        return kt::rt::Fail(STG_E_FILENOTFOUND, std::string("File not found: \"") + path + "\"");
    return Guarded([&] { return Hand(std::make_unique<plat::TFileStream>(path, fileMode), ppstm); });
}
