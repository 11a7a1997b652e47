// The memory property bag: VARIANTs by name (ASCII case ignored), in the order first written, so that a host or
// a test can see what a control saved and feed it back.
#include <new>
#include <string>
#include <vector>

#include "Runtime.h"
#include "RuntimeObject.h"
#include "Variant.h"

namespace {

// Answered only by the memory bag, so that ktPropertyBagNames can tell it from any other bag.
constexpr IID IID_MemoryPropertyBag{0x6B3E0C52, 0x91A4, 0x4F27, {0xB0, 0x5D, 0x2E, 0x88, 0x41, 0xC7, 0x19, 0xA3}};

OLECHAR Folded(OLECHAR c) {
    return c >= u'A' && c <= u'Z' ? static_cast<OLECHAR>(c - u'A' + u'a') : c;
}

bool SameName(const std::u16string& a, LPCOLESTR b) {
    std::size_t i = 0;
    for (; i < a.size(); ++i)
        if (!b[i] || Folded(a[i]) != Folded(b[i])) return false;
    return b[i] == 0;
}

class TMemoryPropertyBag final : public kt::rt::TRuntimeObject<IPropertyBag> {
public:
    ~TMemoryPropertyBag() override {
        for (auto& entry : entries_) ktVariantClear(&entry.Value);
    }

    // pVar's type on entry is the type asked for (VT_EMPTY: as stored); its value is not read or freed, as
    // callers set only the type.
    HRESULT Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog* /*pErrorLog*/) override {
        if (!pszPropName || !pVar) return E_POINTER;
        const TEntry* entry = Find(pszPropName);
        if (!entry) return E_INVALIDARG;
        VARIANT value;
        ktVariantInit(&value);
        const HRESULT hr = pVar->vt == VT_EMPTY ? ktVariantCopy(&value, &entry->Value)
                                                : ktVariantChangeType(&value, &entry->Value, 0, pVar->vt);
        if (FAILED(hr)) return hr;
        *pVar = value;
        return S_OK;
    }

    // A by-reference value is stored as the value it points at: the bag outlives the caller's variables.
    HRESULT Write(LPCOLESTR pszPropName, VARIANT* pVar) override {
        if (!pszPropName || !pVar) return E_POINTER;
        try {
            VARIANT value;
            const HRESULT hr = kt::rt::CopyDereferenced(*pVar, value);
            if (FAILED(hr)) return hr;
            if (TEntry* entry = Find(pszPropName)) {
                ktVariantClear(&entry->Value);
                entry->Value = value;
                return S_OK;
            }
            try {
                entries_.push_back(TEntry{pszPropName, value});
            } catch (...) {
                ktVariantClear(&value);
                throw;
            }
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    std::u16string Names() const {
        std::u16string names;
        for (const auto& entry : entries_) names += entry.Name + u"\r\n";
        return names;
    }

private:
    bool Answers(REFIID riid) const override { return riid == IID_IPropertyBag || riid == IID_MemoryPropertyBag; }

    struct TEntry {
        std::u16string Name;
        VARIANT Value;
    };

    TEntry* Find(LPCOLESTR Name) {
        for (auto& entry : entries_)
            if (SameName(entry.Name, Name)) return &entry;
        return nullptr;
    }

    std::vector<TEntry> entries_;
};

} // namespace

KTCOM_API HRESULT ktCreateMemoryPropertyBag(IPropertyBag** ppBag) {
    if (!ppBag) return E_POINTER;
    *ppBag = nullptr;
    auto* bag = new (std::nothrow) TMemoryPropertyBag;
    if (!bag) return E_OUTOFMEMORY;
    bag->AddRef();
    *ppBag = bag;
    return S_OK;
}

KTCOM_API HRESULT ktPropertyBagNames(IPropertyBag* bag, BSTR* names) {
    if (!names) return E_POINTER;
    *names = nullptr;
    if (!bag) return E_POINTER;
    void* found = nullptr;
    if (FAILED(bag->QueryInterface(IID_MemoryPropertyBag, &found)) || !found)
        return kt::rt::Fail(E_INVALIDARG, "Not a memory property bag");
    auto* memory = static_cast<TMemoryPropertyBag*>(static_cast<IPropertyBag*>(found));
    HRESULT hr = S_OK;
    try {
        const std::u16string text = memory->Names();
        *names = ktSysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!*names) hr = E_OUTOFMEMORY;
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    memory->Release();
    return hr;
}
