// The binary contract between hosts, the runtime (libktcom.so) and in-process servers: types, constants,
// interfaces and the runtime's C functions. Every layout here is fixed; modules built apart must agree on it.
#pragma once

#include <cstddef>
#include <cstdint>

// Gives each runtime function an unmangled C name with default visibility, so hosts and servers
// built apart can find it by its plain symbol name in libktcom.so.
#define KTCOM_API extern "C" __attribute__((visibility("default")))

// ---------------------------------------------------------------------------------------------------------------
// Scalar types

using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using BOOL = std::int32_t;
using INT = std::int32_t;
using WORD = std::uint16_t;
using USHORT = std::uint16_t;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using DISPID = std::int32_t;
using MEMBERID = std::int32_t;
using LCID = std::uint32_t;
using HREFTYPE = std::uint32_t;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;
using LARGE_INTEGER = std::int64_t;
using ULARGE_INTEGER = std::uint64_t;

// Only the sign bit decides, so S_FALSE (1) also counts as success. A caller that must tell "done"
// from "nothing to do" compares with S_OK.
inline constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
// The exact complement of SUCCEEDED. E_FAIL, for instance, is KT_HR(0x80004005), a negative
// number, so FAILED(E_FAIL) is true.
inline constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

// A true VARIANT_BOOL has all 16 bits set (-1), while BOOL's TRUE is 1. Compare a VARIANT_BOOL
// with VARIANT_TRUE or VARIANT_FALSE, never with TRUE.
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;
#ifndef TRUE
// Guarded so that a TRUE macro from another header wins. Defining the constant under an existing
// macro name would not compile.
inline constexpr BOOL TRUE = 1;
#endif
#ifndef FALSE
inline constexpr BOOL FALSE = 0;
#endif

// ---------------------------------------------------------------------------------------------------------------
// GUIDs: host order, layout-equal to plat::TGUID.

struct GUID {
    // The 4-byte and 2-byte fields are numbers, so GUID text and byte order come from these
    // fields. The bytes of Data4 are taken as they stand.
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
// 4 + 2 + 2 + 8 bytes with no padding. Modules built apart compare and copy GUIDs as these 16
// bytes, so the size must not change.
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
using CATID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

// Compares field by field, so the result does not depend on padding or byte order. Being
// constexpr, it also works on the IID constants at compile time. IID_IUnknown against
// IID_IClassFactory, for example, differ in Data1, so the first test returns false.
inline constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}
// The COM spelling, for code written against COM's API. It only forwards to operator==.
inline constexpr bool IsEqualGUID(REFGUID a, REFGUID b) {
    return a == b;
}

inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_NULL = GUID_NULL;

// ---------------------------------------------------------------------------------------------------------------
// HRESULTs (COM's values)

inline constexpr HRESULT KT_HR(std::uint32_t v) {
    // Literals such as 0x80004005 are unsigned and exceed INT32_MAX. The cast wraps them into the
    // negative range: 0x80004005 becomes -2147467259, which makes the severity test in FAILED
    // work.
    return static_cast<HRESULT>(v);
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = KT_HR(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = KT_HR(0x80004002);
inline constexpr HRESULT E_POINTER = KT_HR(0x80004003);
inline constexpr HRESULT E_FAIL = KT_HR(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = KT_HR(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = KT_HR(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = KT_HR(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = KT_HR(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = KT_HR(0x80040111);
inline constexpr HRESULT REGDB_E_READREGDB = KT_HR(0x80040150);
inline constexpr HRESULT REGDB_E_WRITEREGDB = KT_HR(0x80040151);
inline constexpr HRESULT REGDB_E_KEYMISSING = KT_HR(0x80040152);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = KT_HR(0x80040154);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = KT_HR(0x80040200);
// Shares its value with CONNECT_E_NOCONNECTION, as SELFREG_E_CLASS does with
// CONNECT_E_ADVISELIMIT. Only the call that returned the code tells which meaning applies.
inline constexpr HRESULT SELFREG_E_TYPELIB = KT_HR(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = KT_HR(0x80040201);
inline constexpr HRESULT SELFREG_E_CLASS = KT_HR(0x80040201);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = KT_HR(0x80040202);
inline constexpr HRESULT CO_E_NOTINITIALIZED = KT_HR(0x800401F0);
inline constexpr HRESULT CO_E_CLASSSTRING = KT_HR(0x800401F3);
inline constexpr HRESULT CO_E_DLLNOTFOUND = KT_HR(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = KT_HR(0x800401F9);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = KT_HR(0x80020001);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = KT_HR(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = KT_HR(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = KT_HR(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = KT_HR(0x80020006);
inline constexpr HRESULT DISP_E_NONAMEDARGS = KT_HR(0x80020007);
inline constexpr HRESULT DISP_E_BADVARTYPE = KT_HR(0x80020008);
inline constexpr HRESULT DISP_E_EXCEPTION = KT_HR(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = KT_HR(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = KT_HR(0x8002000B);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = KT_HR(0x8002000E);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = KT_HR(0x8002802B);
inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = KT_HR(0x80029C4A);
inline constexpr HRESULT STG_E_INVALIDFUNCTION = KT_HR(0x80030001);
inline constexpr HRESULT STG_E_FILENOTFOUND = KT_HR(0x80030002);
inline constexpr HRESULT RPC_E_CHANGED_MODE = KT_HR(0x80010106);
inline constexpr HRESULT RPC_E_DISCONNECTED = KT_HR(0x80010108);
inline constexpr HRESULT RPC_E_WRONG_THREAD = KT_HR(0x8001010E);

// ---------------------------------------------------------------------------------------------------------------
// Other constants

inline constexpr DISPID DISPID_UNKNOWN = -1;
// In a property put, COM passes the new value as a named argument carrying this DISPID.
inline constexpr DISPID DISPID_PROPERTYPUT = -3;

// These are bits, so wFlags may combine them. For example, DISPATCH_METHOD | DISPATCH_PROPERTYGET
// (3) is used when a caller cannot tell whether a name is a method or a property.
inline constexpr WORD DISPATCH_METHOD = 1;
inline constexpr WORD DISPATCH_PROPERTYGET = 2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 8;

inline constexpr DWORD CLSCTX_INPROC_SERVER = 1;

// Origins for IStream::Seek's dlibMove. For example, Seek(-4, STREAM_SEEK_END) on a 10-byte stream
// moves to position 6.
inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

// Modes of ktCreateFileStream.
inline constexpr DWORD STGM_READ = 0x0;
// Reading is the absence of the write bits, so test for write access with (mode & (STGM_WRITE |
// STGM_READWRITE)). STGM_CREATE is a separate bit ORed in: STGM_CREATE | STGM_READWRITE is 0x1002.
inline constexpr DWORD STGM_WRITE = 0x1;
inline constexpr DWORD STGM_READWRITE = 0x2;
inline constexpr DWORD STGM_CREATE = 0x1000;

// Bits of IObjectSafety's option words. A mask of 3 covers both.
inline constexpr DWORD INTERFACESAFE_FOR_UNTRUSTED_CALLER = 1;
inline constexpr DWORD INTERFACESAFE_FOR_UNTRUSTED_DATA = 2;

// Flags of one implemented type of a coclass, as GetImplTypeFlags reports them. Both bits together
// (3) mark the default event source.
inline constexpr INT IMPLTYPEFLAG_FDEFAULT = 1;
inline constexpr INT IMPLTYPEFLAG_FSOURCE = 2;

// Kinds of a type (TYPEKIND): a dual interface is an interface, an event set a dispinterface.
using TYPEKIND = std::int32_t;
// These follow COM's TYPEKIND numbering, which is why the values skip 1 and 2.
inline constexpr TYPEKIND TKIND_ENUM = 0;
inline constexpr TYPEKIND TKIND_INTERFACE = 3;
inline constexpr TYPEKIND TKIND_DISPATCH = 4;
inline constexpr TYPEKIND TKIND_COCLASS = 5;

// Kinds of a member (INVOKEKIND): the DISPATCH_ flag that calls it.
using INVOKEKIND = std::int32_t;
// These have the same values as the DISPATCH_ flags. A member's Kind can therefore be ANDed with
// an Invoke call's wFlags: with wFlags 3, both a function and a property get match.
inline constexpr INVOKEKIND INVOKE_FUNC = 1;
inline constexpr INVOKEKIND INVOKE_PROPERTYGET = 2;
inline constexpr INVOKEKIND INVOKE_PROPERTYPUT = 4;

// Flags of a type (TYPEFLAGS).
inline constexpr std::uint32_t TYPEFLAG_FDUAL = 0x40;
// TYPEFLAGS bits, ORed together in ktTypeDesc::Flags. A dual interface, for example, carries
// TYPEFLAG_FDUAL together with the others that apply.
inline constexpr std::uint32_t TYPEFLAG_FOLEAUTOMATION = 0x100;
inline constexpr std::uint32_t TYPEFLAG_FDISPATCHABLE = 0x1000;

// ---------------------------------------------------------------------------------------------------------------
// VARIANT: 16 bytes, the type, three reserved words and an 8-byte value.

inline constexpr VARTYPE VT_EMPTY = 0;
// Numbers follow COM's VARTYPE values, so the gaps belong to types not supported here.
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_R8 = 5;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_DISPATCH = 9;
inline constexpr VARTYPE VT_ERROR = 10;
inline constexpr VARTYPE VT_BOOL = 11;
inline constexpr VARTYPE VT_VARIANT = 12;
inline constexpr VARTYPE VT_UNKNOWN = 13;
inline constexpr VARTYPE VT_I8 = 20;
// ORed onto a base type to say the VARIANT holds a pointer to the value. VT_BYREF | VT_I4 is
// 0x4003, and plVal is then the live member.
inline constexpr VARTYPE VT_BYREF = 0x4000;
// Strips flag bits such as VT_BYREF: 0x4003 & VT_TYPEMASK gives VT_I4 (3) back.
inline constexpr VARTYPE VT_TYPEMASK = 0x0FFF;

// Declared ahead so that VARIANT can hold pointers to interfaces defined further down.
struct IUnknown;
struct IDispatch;

// vt decides which union member is live; reading any other member gives meaningless bits. With
// VT_BYREF set, the pointer members apply instead of the values.
struct VARIANT {
    VARTYPE vt;
    // The three reserved words fill the first 8 bytes, so the value starts at offset 8, aligned
    // for its 8-byte members.
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        // The widest members are 8 bytes (this one, dblVal and, on a 64-bit host, the pointers),
        // and they set the union's size.
        std::int64_t llVal;
        std::int32_t lVal;
        std::int16_t iVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        // The untyped view of any VT_BYREF pointer, for code that only moves the pointer on.
        void* byref;
        std::int64_t* pllVal;
        std::int32_t* plVal;
        std::int16_t* piVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        VARIANT* pvarVal;
    };
};
// Holds only where pointers take at most 8 bytes. Servers and hosts pass VARIANT arrays across
// module boundaries, so this size is part of the contract.
static_assert(sizeof(VARIANT) == 16);
using VARIANTARG = VARIANT;

// COM's order: rgvarg holds the arguments last first. The first cNamedArgs entries are the named
// ones, with their DISPIDs in rgdispidNamedArgs.
struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

// Filled by Invoke when it returns DISP_E_EXCEPTION. Its BSTRs become the caller's to free with
// ktSysFreeString.
struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    void* pvReserved;
    // When non-null, COM's convention is that the caller calls this to fill the remaining fields
    // on demand.
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

// What Stat answers: the size only (the rest zero).
struct STATSTG {
    LPOLESTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
    DWORD grfMode;
    CLSID clsid;
};

struct CATEGORYINFO {
    CATID catid;
    LCID lcid;
    // Fixed inline storage: a description holds at most 127 units plus the terminating NUL.
    OLECHAR szDescription[128];
};

// Records of a type library (ktcom/typeinfo.h).
struct ktTypeLibDesc;
// The runtime's own records stand behind COM's names through the aliases below, so ITypeInfo and
// ITypeLib keep COM's signatures while handing out these tables.
struct ktTypeDesc;
struct ktMemberDesc;
struct ktEnumValue;
using TLIBATTR = ktTypeLibDesc;
using TYPEATTR = ktTypeDesc;
using FUNCDESC = ktMemberDesc;
using VARDESC = ktEnumValue;

// ---------------------------------------------------------------------------------------------------------------
// Interfaces: pure virtual members only, in COM's slot order. Members outside the subset answer E_NOTIMPL.

struct IUnknown {
    // Slot order is the binary contract. Adding, reordering or inserting a virtual destructor
    // anywhere in these interfaces would shift every later slot and break modules built apart.
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

struct ITypeInfo;
struct ITypeLib;

// Continues IUnknown's table: GetTypeInfoCount through Invoke take slots 3 to 6, so a dual
// interface's first own member sits in slot 7.
struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    // rgszNames[0] is the member and any further names are its parameters. One DISPID is written
    // to rgDispId per name.
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};

struct ITypeInfo : IUnknown {
    virtual HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
    // A void** pointer, because ITypeComp is not declared here. The slot is kept only to hold the
    // order of the later members.
    virtual HRESULT GetTypeComp(void** ppTComp) = 0;
    // Index runs over the inherited members first.
    virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) = 0;
    // An enumeration's values.
    virtual HRESULT GetVarDesc(UINT index, VARDESC** ppVarDesc) = 0;
    // The member's name, then its parameters' names.
    virtual HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) = 0;
    // A coclass's implemented types are reached in two steps: index to HREFTYPE here, then
    // HREFTYPE to ITypeInfo through GetRefTypeInfo. GetImplTypeFlags tells which index is the
    // default or the source.
    virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) = 0;
    virtual HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) = 0;
    virtual HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) = 0;
    virtual HRESULT Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                           EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
    virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                     BSTR* pBstrHelpFile) = 0;
    virtual HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName, BSTR* pBstrName,
                                WORD* pwOrdinal) = 0;
    virtual HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT AddressOfMember(MEMBERID memid, INVOKEKIND invKind, void** ppv) = 0;
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) = 0;
    virtual HRESULT GetMops(MEMBERID memid, BSTR* pBstrMops) = 0;
    virtual HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) = 0;
    // Each record obtained through GetTypeAttr, GetFuncDesc or GetVarDesc is handed back through
    // the matching Release member on the same type info.
    virtual void ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;
    virtual void ReleaseVarDesc(VARDESC* pVarDesc) = 0;
};

struct ITypeLib : IUnknown {
    // Unlike the other members, this returns the count itself rather than an HRESULT.
    virtual UINT GetTypeInfoCount() = 0;
    virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* pTKind) = 0;
    virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) = 0;
    virtual HRESULT GetLibAttr(TLIBATTR** ppTLibAttr) = 0;
    virtual HRESULT GetTypeComp(void** ppTComp) = 0;
    // Index -1 names the library itself.
    virtual HRESULT GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                     BSTR* pBstrHelpFile) = 0;
    // In COM's convention, lHashVal may be 0, and FindName's pcFound gives the capacity of the two
    // arrays on entry and the number found on return.
    virtual HRESULT IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) = 0;
    virtual HRESULT FindName(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo, MEMBERID* rgMemId,
                             std::uint16_t* pcFound) = 0;
    virtual void ReleaseTLibAttr(TLIBATTR* pTLibAttr) = 0;
};

// LockServer(TRUE) counts one lock and LockServer(FALSE) takes it back, so the calls must come in
// pairs.
struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(BOOL fLock) = 0;
};

struct IConnectionPoint;
// Enumerators are not provided: the members that would hand one out answer E_NOTIMPL.
struct IEnumConnectionPoints : IUnknown {};
// No members beyond IUnknown's, so a pointer of this type can only be queried or released.
struct IEnumConnections : IUnknown {};

struct IConnectionPointContainer : IUnknown {
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
    // riid is the outgoing (event) interface, such as a coclass's source type, and not the
    // container's own.
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;
};

struct IConnectionPoint : IUnknown {
    virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    // The cookie returned is the only handle to the connection; Unadvise takes it back.
    virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    virtual HRESULT Unadvise(DWORD dwCookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;
};

// Read may deliver fewer than cb bytes. The count actually moved comes back through pcbRead.
struct ISequentialStream : IUnknown {
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};

struct IStream : ISequentialStream {
    virtual HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER libNewSize) = 0;
    virtual HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) = 0;
    virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
    virtual HRESULT Clone(IStream** ppstm) = 0;
};

struct IPersist : IUnknown {
    virtual HRESULT GetClassID(CLSID* pClassID) = 0;
};

// In COM's rule, an object gets exactly one of InitNew or Load before other use. Save with
// fClearDirty makes IsDirty answer S_FALSE afterwards.
struct IPersistStreamInit : IPersist {
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* pStm) = 0;
    virtual HRESULT Save(IStream* pStm, BOOL fClearDirty) = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* pCbSize) = 0;
    virtual HRESULT InitNew() = 0;
};

struct IErrorLog : IUnknown {
    virtual HRESULT AddError(LPCOLESTR pszPropName, EXCEPINFO* pExcepInfo) = 0;
};

struct IPropertyBag : IUnknown {
    virtual HRESULT Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog* pErrorLog) = 0;
    virtual HRESULT Write(LPCOLESTR pszPropName, VARIANT* pVar) = 0;
};

// Like IPersistStreamInit, but values go through named properties of a bag rather than a byte
// stream.
struct IPersistPropertyBag : IPersist {
    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(IPropertyBag* pPropBag, IErrorLog* pErrorLog) = 0;
    virtual HRESULT Save(IPropertyBag* pPropBag, BOOL fClearDirty, BOOL fSaveAllProperties) = 0;
};

struct IObjectSafety : IUnknown {
    virtual HRESULT GetInterfaceSafetyOptions(REFIID riid, DWORD* pdwSupportedOptions, DWORD* pdwEnabledOptions) = 0;
    // Only the bits set in dwOptionSetMask change. Each changed bit takes its value from
    // dwEnabledOptions: a mask of 3 with enabled 1 turns FOR_UNTRUSTED_CALLER on and
    // FOR_UNTRUSTED_DATA off.
    virtual HRESULT SetInterfaceSafetyOptions(REFIID riid, DWORD dwOptionSetMask, DWORD dwEnabledOptions) = 0;
};

struct ISupportErrorInfo : IUnknown {
    // S_OK tells the caller that a failing call on riid leaves error info to fetch with
    // ktGetErrorInfo.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};

struct IErrorInfo : IUnknown {
    virtual HRESULT GetGUID(GUID* pGUID) = 0;
    virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
    virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
    virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;
};

struct ICatRegister : IUnknown {
    virtual HRESULT RegisterCategories(ULONG cCategories, CATEGORYINFO* rgCategoryInfo) = 0;
    virtual HRESULT UnRegisterCategories(ULONG cCategories, CATID* rgcatid) = 0;
    virtual HRESULT RegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, CATID* rgcatid) = 0;
    virtual HRESULT UnRegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, CATID* rgcatid) = 0;
    virtual HRESULT RegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories, CATID* rgcatid) = 0;
    virtual HRESULT UnRegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories, CATID* rgcatid) = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Interface and class identifiers

inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// These must equal COM's identifiers bit for bit. QueryInterface implementations in servers built
// apart compare them with IsEqualGUID.
inline constexpr IID IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ITypeInfo{0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ITypeLib{0x00020402, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IConnectionPointContainer{
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IConnectionPoint{0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IPersist{0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPersistStreamInit{
    0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
inline constexpr IID IID_ISequentialStream{
    0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
inline constexpr IID IID_IStream{0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPersistPropertyBag{
    0x37D84F60, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
inline constexpr IID IID_IPropertyBag{0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
inline constexpr IID IID_IErrorLog{0x3127CA40, 0x446E, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
inline constexpr IID IID_IObjectSafety{0xCB5BDC81, 0x93C1, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
inline constexpr IID IID_ISupportErrorInfo{
    0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_IErrorInfo{0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_ICatRegister{0x0002E012, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// Asked by windowed containers; never answered here.
inline constexpr IID IID_IOleObject{0x00000112, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The component-categories manager, built into the runtime.
inline constexpr CLSID CLSID_StdComponentCategoriesMgr{0x0002E005, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// Category ids that a class is registered under through ICatRegister::RegisterClassImplCategories.
inline constexpr CATID CATID_SafeForScripting{
    0x7DD95801, 0x9882, 0x11CF, {0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4}};
inline constexpr CATID CATID_SafeForInitializing{
    0x7DD95802, 0x9882, 0x11CF, {0x9F, 0xA9, 0x00, 0xAA, 0x00, 0x6C, 0x42, 0xC4}};

// ---------------------------------------------------------------------------------------------------------------
// The runtime's functions (libktcom.so)

// BSTR: one block of a 4-byte byte length, the code units and a 2-byte NUL; null is the empty string.
KTCOM_API BSTR ktSysAllocString(LPCOLESTR psz);
// Copies ui code units. The length prefix stores bytes, so ui 3 gives a prefix of 6 and a block of
// 4 + 6 + 2 = 12 bytes.
KTCOM_API BSTR ktSysAllocStringLen(const OLECHAR* strIn, UINT ui);
// Takes only strings from the ktSysAlloc functions: the block carries its length prefix, so memory
// from other allocators cannot go here.
KTCOM_API void ktSysFreeString(BSTR bstrString);
// Makes *pbstr a string of len units, a copy of psz (which may lie inside *pbstr; null: the units are left for the
// caller to write), in the same block when it is large enough. FALSE, *pbstr unchanged, when memory runs out.
KTCOM_API BOOL ktSysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
// Counts units from the stored byte length, not by scanning for NUL, so embedded NULs count. Null,
// being the empty string, has length 0.
KTCOM_API UINT ktSysStringLen(BSTR pbstr);

// VARIANT
KTCOM_API void ktVariantInit(VARIANT* pvarg);
KTCOM_API HRESULT ktVariantClear(VARIANT* pvarg);
KTCOM_API HRESULT ktVariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc);
// May convert in place (dest == src); on failure dest is unchanged.
KTCOM_API HRESULT ktVariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT wFlags, VARTYPE vt);

// GUID texts: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", written upper case, read in either case.
KTCOM_API HRESULT ktStringFromGUID(REFGUID rguid, BSTR* pbstr);
KTCOM_API HRESULT ktCLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid);
KTCOM_API HRESULT ktCLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* pclsid);

// Error info of this thread. The runtime makes the objects, so one outlives the server that set it.
KTCOM_API HRESULT ktCreateErrorInfo(REFGUID guid, LPCOLESTR source, LPCOLESTR description, IErrorInfo** ppei);
// Set just before returning a failure, so the caller's ktGetErrorInfo picks up this object. A
// later set before that replaces it.
KTCOM_API HRESULT ktSetErrorInfo(DWORD dwReserved, IErrorInfo* perrinfo);
// Hands the pending error info over once (S_FALSE and null when there is none).
KTCOM_API HRESULT ktGetErrorInfo(DWORD dwReserved, IErrorInfo** pperrinfo);

// The apartment: the first initialising thread owns it. File null: the default classes-root file; "" refused.
KTCOM_API HRESULT ktComInitialize(LPCOLESTR registryFile);
KTCOM_API HRESULT ktComInitializeNoRegistry();
KTCOM_API void ktComUninitialize();

// Host hooks: a server's message box, message pump and login prompt reach these.
struct ktHostHooks {
    // Handed back unchanged as ctx to every hook. The hooks are plain C function pointers, so this
    // is how a host reaches its own state.
    void* Context;
    void (*MessageBox)(void* ctx, const char16_t* text);
    // Called from a long-running server call so that the host can keep its interface responsive.
    void (*ProcessMessages)(void* ctx);
    // Gets the current user and role (may replace them, freeing the old strings) and sets the password;
    // non-zero means OK.
    int (*Login)(void* ctx, const char16_t* database, BSTR* user, BSTR* password, BSTR* role);
};
// Null removes the hooks; the structure is copied.
KTCOM_API void ktSetHostHooks(const ktHostHooks* hooks);
KTCOM_API void ktShowMessageBox(LPCOLESTR text);
KTCOM_API void ktProcessMessages();
// user, password and role must be BSTRs from ktSysAlloc*, since the Login hook may free and
// replace them. The caller frees what comes back.
KTCOM_API int ktShowLoginDialog(LPCOLESTR database, BSTR* user, BSTR* password, BSTR* role);

// The registry file: keys relative to the classes root, backslash-separated, every value a string; name "" (or
// null) is the default value.
KTCOM_API HRESULT ktRegCreateKey(LPCOLESTR key);
// key is a path such as "Foo\\Bar" under the classes root. data is stored as a string, since every
// value is one.
KTCOM_API HRESULT ktRegSetValue(LPCOLESTR key, LPCOLESTR name, LPCOLESTR data);
// On success *data is a new BSTR, which the caller frees with ktSysFreeString.
KTCOM_API HRESULT ktRegQueryValue(LPCOLESTR key, LPCOLESTR name, BSTR* data);
// S_OK when the key exists, S_FALSE when not.
KTCOM_API HRESULT ktRegKeyExists(LPCOLESTR key);
KTCOM_API HRESULT ktRegDeleteTree(LPCOLESTR key);
// For tests: the n-th registry write from now fails once with REGDB_E_WRITEREGDB (0: none).
KTCOM_API void ktFailRegistryWriteAt(LONG n);

// Activation
KTCOM_API HRESULT ktCoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv);
KTCOM_API HRESULT ktCoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, REFIID riid, void** ppv);
// The server library is named by a narrow (char) file path given directly, unlike the UTF-16
// strings of the registry calls.
KTCOM_API HRESULT ktGetClassObjectFromFile(const char* path, REFCLSID rclsid, REFIID riid, void** ppv);
KTCOM_API void ktCoFreeUnusedLibraries();
KTCOM_API HRESULT ktRegisterServerFile(const char* path);
KTCOM_API HRESULT ktUnregisterServerFile(const char* path);
// For tests: false hides the built-in classes (the component-categories manager).
KTCOM_API void ktSetBuiltinClassesEnabled(BOOL enabled);

// Type libraries
KTCOM_API HRESULT ktLoadTypeLib(const char* path, ITypeLib** pptlib);
// Builds an ITypeLib over records already in memory, in the same layout the data symbol
// ktTypeLibrary uses.
KTCOM_API HRESULT ktTypeLibFromTables(const ktTypeLibDesc* tables, ITypeLib** pptlib);
KTCOM_API HRESULT ktRegisterTypeLib(ITypeLib* ptlib, const char* path, const char* helpDir);
KTCOM_API HRESULT ktUnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor);

// IDispatch by tables: the members of ptinfo's interface (and its bases) on the interface pointer _this.
KTCOM_API HRESULT ktDispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames, DISPID* rgdispid);
// Meant to back a dual interface's own IDispatch::Invoke. Its parameters mirror that member's,
// minus riid and lcid, plus the interface pointer and its type info.
KTCOM_API HRESULT ktDispInvoke(void* _this, ITypeInfo* ptinfo, DISPID dispidMember, WORD wFlags, DISPPARAMS* pparams,
                               VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr);

// Streams and the property bag
KTCOM_API HRESULT ktCreateMemoryStream(IStream** ppstm);
// mode is built from the STGM_ constants above. The path is a narrow file path, like the other
// file functions here.
KTCOM_API HRESULT ktCreateFileStream(const char* path, DWORD mode, IStream** ppstm);
KTCOM_API HRESULT ktCreateMemoryPropertyBag(IPropertyBag** ppBag);
// The names written to a memory bag, in order, each followed by CR LF.
KTCOM_API HRESULT ktPropertyBagNames(IPropertyBag* bag, BSTR* names);
