// Error info: objects of the runtime (never of a server, so one pending when its server unloads stays usable),
// one pending per thread.
#include <new>

#include "Runtime.h"
#include "RuntimeObject.h"
#include "platform/text.h"

namespace {

// Owns the two BSTRs it is built with and frees them when destroyed. Each getter hands out a fresh
// copy, so the caller frees its own string and never this object's.
class TErrorInfo final : public kt::rt::TRuntimeObject<IErrorInfo> {
public:
    TErrorInfo(REFGUID Guid, BSTR Source, BSTR Description) : guid_(Guid), source_(Source), description_(Description) {}
    ~TErrorInfo() override {
        ktSysFreeString(source_);
        ktSysFreeString(description_);
    }

    HRESULT GetGUID(GUID* pGUID) override {
        if (!pGUID) return E_POINTER;
        *pGUID = guid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* pBstrSource) override { return Copy(source_, pBstrSource); }
    HRESULT GetDescription(BSTR* pBstrDescription) override { return Copy(description_, pBstrDescription); }
    // No help is recorded: the help file is always null and the help context always 0.
    HRESULT GetHelpFile(BSTR* pBstrHelpFile) override { return Copy(nullptr, pBstrHelpFile); }
    HRESULT GetHelpContext(DWORD* pdwHelpContext) override {
        if (!pdwHelpContext) return E_POINTER;
        *pdwHelpContext = 0;
        return S_OK;
    }

private:
    static HRESULT Copy(BSTR From, BSTR* To) {
        if (!To) return E_POINTER;
        *To = From ? ktSysAllocStringLen(From, ktSysStringLen(From)) : nullptr;
        return S_OK;
    }

    bool Answers(REFIID riid) const override { return riid == IID_IErrorInfo; }

    GUID guid_;
    BSTR source_;
    BSTR description_;
};

// The pending error info of this thread; released when the thread ends (the runtime is never unloaded).
struct TPending {
    IErrorInfo* Info = nullptr;
    ~TPending() {
        if (Info) Info->Release();
    }
};
// One slot per thread; its destructor releases whatever is still pending when the thread ends.
thread_local TPending Pending;

} // namespace

KTCOM_API HRESULT ktCreateErrorInfo(REFGUID guid, LPCOLESTR source, LPCOLESTR description, IErrorInfo** ppei) {
    if (!ppei) return E_POINTER;
    *ppei = nullptr;
    // ktSysAllocString turns a null source or description into a null BSTR, which the getters then
    // return as null.
    auto* info = new (std::nothrow) TErrorInfo(guid, ktSysAllocString(source), ktSysAllocString(description));
    if (!info) return E_OUTOFMEMORY;
    info->AddRef();
    *ppei = info;
    return S_OK;
}

KTCOM_API HRESULT ktSetErrorInfo(DWORD /*dwReserved*/, IErrorInfo* perrinfo) {
    // The new object gets its reference before the old one is released, so setting the pending
    // object again never drops it to zero in between. Null just clears the slot.
    if (perrinfo) perrinfo->AddRef();
    if (Pending.Info) Pending.Info->Release();
    Pending.Info = perrinfo;
    return S_OK;
}

KTCOM_API HRESULT ktGetErrorInfo(DWORD /*dwReserved*/, IErrorInfo** pperrinfo) {
    if (!pperrinfo) return E_POINTER;
    *pperrinfo = Pending.Info;
    Pending.Info = nullptr;
    return *pperrinfo ? S_OK : S_FALSE;
}

namespace kt::rt {

HRESULT Fail(HRESULT Code, std::string_view Description, REFGUID Guid, std::string_view Source) {
    const std::u16string source = plat::UTF8Decode(Source);
    const std::u16string description = plat::UTF8Decode(Description);
    IErrorInfo* info = nullptr;
    if (SUCCEEDED(ktCreateErrorInfo(Guid, source.c_str(), description.c_str(), &info))) {
        ktSetErrorInfo(0, info);
        // After the set, the pending slot holds the only reference. Code is returned unchanged,
        // even if the error info could not be made.
        info->Release();
    }
    return Code;
}

} // namespace kt::rt
