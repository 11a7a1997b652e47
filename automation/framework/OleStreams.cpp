/*
 * Bridges the platform's streams and COM's IStream in both directions. TOleStream holds a
 * reference to an IStream and serves Read, Write, Seek and SetSize over it, splitting large counts
 * into 32-bit calls. TStreamAdapter wraps a platform stream, optionally owning it, and answers
 * IStream by forwarding to it and turning any exception into an HRESULT. Its lifetime follows its
 * own reference count, and it deletes itself at zero.
 */
#include "kt/OleStreams.h"

#include <cstring>
#include <limits>

namespace kt {

namespace {

// Chunks of a call's byte count, which is 32 bits wide.
constexpr plat::Int64 MaxChunk = std::numeric_limits<ULONG>::max();

} // namespace

TOleStream::TOleStream(IStream* Stream) : stream_(Stream) {
    if (stream_) stream_->AddRef();
}

TOleStream::~TOleStream() {
    if (stream_) stream_->Release();
}

plat::Int64 TOleStream::Read(void* Buffer, plat::Int64 Count) {
    plat::Int64 total = 0;
    auto* at = static_cast<unsigned char*>(Buffer);
    // Stops at the first failure or zero-byte result and returns the bytes moved so far, and a
    // null stream gives 0. A 5 GiB request becomes one call of 4294967295 bytes and one call for
    // the rest.
    while (stream_ && total < Count) {
        const ULONG want = static_cast<ULONG>(std::min(Count - total, MaxChunk));
        ULONG got = 0;
        if (FAILED(stream_->Read(at + total, want, &got)) || got == 0) break;
        total += got;
    }
    return total;
}

plat::Int64 TOleStream::Write(const void* Buffer, plat::Int64 Count) {
    plat::Int64 total = 0;
    const auto* at = static_cast<const unsigned char*>(Buffer);
    while (stream_ && total < Count) {
        const ULONG want = static_cast<ULONG>(std::min(Count - total, MaxChunk));
        ULONG put = 0;
        if (FAILED(stream_->Write(at + total, want, &put)) || put == 0) break;
        total += put;
    }
    return total;
}

plat::Int64 TOleStream::Seek(plat::Int64 Offset, plat::TSeekOrigin Origin) {
    // Any origin other than beginning or current is treated as the end.
    const DWORD origin = Origin == plat::soBeginning ? STREAM_SEEK_SET
                         : Origin == plat::soCurrent ? STREAM_SEEK_CUR
                                                     : STREAM_SEEK_END;
    ULARGE_INTEGER position = 0;
    // Failure, including a null stream, throws EStreamError instead of returning a position.
    if (!stream_ || FAILED(stream_->Seek(Offset, origin, &position))) throw plat::EStreamError("Stream seek error");
    return static_cast<plat::Int64>(position);
}

void TOleStream::SetSize(plat::Int64 NewSize) {
    // Negative sizes are refused before the unsigned conversion.
    if (!stream_ || NewSize < 0 || FAILED(stream_->SetSize(static_cast<ULARGE_INTEGER>(NewSize))))
        throw plat::EStreamError("Stream size error");
}

// ---------------------------------------------------------------------------------------------------------------

TStreamAdapter::TStreamAdapter(plat::TStream* Stream, bool Owns) : stream_(Stream), owns_(Owns) {}

TStreamAdapter::~TStreamAdapter() {
    if (owns_) delete stream_;
}

HRESULT TStreamAdapter::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // All three interfaces are answered by the one IStream pointer, since IStream derives from the
    // other two.
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
        *ppv = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG TStreamAdapter::AddRef() {
    return ++count_;
}

ULONG TStreamAdapter::Release() {
    const ULONG left = --count_;
    // Deletion at zero also deletes the wrapped stream when the adapter owns it.
    if (left == 0) delete this;
    return left;
}

HRESULT TStreamAdapter::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    // The count is zeroed first, so a caller sees 0 after any failure.
    if (pcbRead) *pcbRead = 0;
    if (!pv && cb) return E_POINTER;
    try {
        const plat::Int64 got = stream_->Read(pv, cb);
        if (pcbRead) *pcbRead = static_cast<ULONG>(got);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT TStreamAdapter::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb) return E_POINTER;
    try {
        const plat::Int64 put = stream_->Write(pv, cb);
        if (pcbWritten) *pcbWritten = static_cast<ULONG>(put);
        // A short write reports the bytes written yet returns E_FAIL.
        return put == cb ? S_OK : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT TStreamAdapter::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
    if (dwOrigin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
    const plat::TSeekOrigin origin = dwOrigin == STREAM_SEEK_SET   ? plat::soBeginning
                                     : dwOrigin == STREAM_SEEK_CUR ? plat::soCurrent
                                                                   : plat::soEnd;
    try {
        const plat::Int64 position = stream_->Seek(dlibMove, origin);
        if (plibNewPosition) *plibNewPosition = static_cast<ULARGE_INTEGER>(position);
        return S_OK;
    } catch (...) {
        // The platform's streams refuse a position before the start and keep theirs.
        return STG_E_INVALIDFUNCTION;
    }
}

HRESULT TStreamAdapter::SetSize(ULARGE_INTEGER libNewSize) {
    try {
        stream_->SetSize(static_cast<plat::Int64>(libNewSize));
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT TStreamAdapter::Stat(STATSTG* pstatstg, DWORD /*grfStatFlag*/) {
    if (!pstatstg) return E_POINTER;
    // Only the size is filled, and every other field, including the name, stays zero whatever the
    // flag asks.
    std::memset(pstatstg, 0, sizeof *pstatstg);
    try {
        pstatstg->cbSize = static_cast<ULARGE_INTEGER>(stream_->Size());
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

} // namespace kt
