// Streams across the boundary: kt::TOleStream (a platform stream over an IStream) for a control's persistence,
// and kt::TStreamAdapter (an IStream over a platform stream) for hosts that hand a file or memory stream in.
#pragma once

#include <atomic>
#include <memory>

#include "ktcom/ktcom.h"
#include "platform/streams.h"

namespace kt {

// Reads and writes the IStream from its current position; holds a reference to it.
class TOleStream : public plat::TStream {
public:
    explicit TOleStream(IStream* Stream);
    ~TOleStream() override;
    TOleStream(const TOleStream&) = delete;
    TOleStream& operator=(const TOleStream&) = delete;

    plat::Int64 Read(void* Buffer, plat::Int64 Count) override;
    plat::Int64 Write(const void* Buffer, plat::Int64 Count) override;
    // A failed seek (before the start) raises EStreamError.
    plat::Int64 Seek(plat::Int64 Offset, plat::TSeekOrigin Origin) override;
    void SetSize(plat::Int64 NewSize) override;

private:
    IStream* stream_;
};

// An IStream over a platform stream (owned when Owns). Its count starts at 0: the creator's QueryInterface or
// AddRef makes it 1, the last Release deletes it.
class TStreamAdapter final : public IStream {
public:
    TStreamAdapter(plat::TStream* Stream, bool Owns);
    TStreamAdapter(const TStreamAdapter&) = delete;
    TStreamAdapter& operator=(const TStreamAdapter&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
    HRESULT SetSize(ULARGE_INTEGER libNewSize) override;
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    ~TStreamAdapter();

    std::atomic<ULONG> count_{0};
    plat::TStream* stream_;
    bool owns_;
};

} // namespace kt
