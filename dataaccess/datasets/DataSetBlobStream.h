// TDACDSBlobStream: what a dataset hands out for a blob field, a thin stream over the one TDACBlobStream the
// record keeps for that field, so that reads, edits, posts and cancels of the value meet in one object.
#pragma once

#include <ibase.h>

#include "dataaccess/core/blob/BlobStream.h"
#include "platform/db/fields.h"
#include "platform/streams.h"

namespace varenta {

class TDACCustomDataSet;

class TDACDSBlobStream : public plat::TStream {
public:
    // Over the stream the dataset keeps under Number (0: none; the stream reads empty). Built by the dataset.
    TDACDSBlobStream(TDACCustomDataSet* DataSet, plat::TField* Field, plat::Integer Number, plat::TBlobStreamMode Mode,
                     const ISC_QUAD& RecordBlobID);
    // When modified: the field is marked changed and the dataset's field-change event goes out; a handler's
    // exception goes to the host's handler.
    ~TDACDSBlobStream() override;
    TDACDSBlobStream(const TDACDSBlobStream&) = delete;
    TDACDSBlobStream& operator=(const TDACDSBlobStream&) = delete;

    // In the dataset's old-value state reads and seeks work on the previous contents.
    plat::Int64 Read(void* Buffer, plat::Int64 Count) override;
    // Client error 43 outside edit and insert.
    plat::Int64 Write(const void* Buffer, plat::Int64 Count) override;
    plat::Int64 Seek(plat::Int64 Offset, plat::TSeekOrigin Origin) override;
    void SetSize(plat::Int64 NewSize) override;

    plat::TField* Field() const { return FField; }
    // The stream underneath; nullptr without one or once the dataset freed it.
    TDACBlobStream* BlobStream() const;
    const ISC_QUAD& BlobID() const { return FBlobID; }
    bool Modified() const { return FModified; }

private:
    friend class TDACCustomDataSet;
    bool OldValueState() const;

    TDACCustomDataSet* FDataSet = nullptr; // nullptr once the dataset went
    plat::TField* FField = nullptr;
    plat::Integer FNumber = 0;
    ISC_QUAD FBlobID{};
    plat::TBlobStreamMode FMode = plat::bmRead;
    bool FModified = false;
};

} // namespace varenta
