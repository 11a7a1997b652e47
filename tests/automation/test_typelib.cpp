// Type libraries over tables: ktLoadTypeLib of a real module and how long it keeps the file loaded,
// ktTypeLibFromTables, the library's and each type's answers (counts, kinds, GUIDs, names, DISPIDs, slots,
// parameter names, bases and implemented types, enumeration values), and the files and tables that are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system.h"
#include "tests/automation/dispatchtoy/DispatchToy.h"
#include "tests/automation/dispatchtoy/TestCom.h"

using namespace dtoy;
using namespace dtoy::test;

namespace {

// The three modules come from build definitions: the dispatch toy itself, a module the loader
// refuses for having no type library, and one refused for declaring format 99; the refusal texts
// are checked in RefusesFilesWithoutTablesOfThisFormat.
const std::string kToy = KT_DISPATCH_TOY;
const std::string kNoTables = KT_DISPATCH_TOY_NOTABLES;
const std::string kBadFormat = KT_DISPATCH_TOY_BADFORMAT;

// Asks the platform for a handle only if the module is already loaded, so the probe never loads
// it. Any handle it gets back is freed at once, so the probe leaves the load count as it found it
// and reports only whether a handle came back.
bool Loaded(const std::string& Path) {
    void* handle = plat::LoadLibraryNoLoad(Path);
    if (handle) plat::FreeLibrary(handle);
    return handle != nullptr;
}

// Copies the name out of the attribute record before releasing the record, since the name lives in
// that record. If GetTypeAttr fails, the text "<no attr>" is returned, so a trace or comparison
// shows the failure instead of reading a null record.
std::string AttrName(ITypeInfo* Info) {
    TYPEATTR* attr = nullptr;
    if (FAILED(Info->GetTypeAttr(&attr))) return "<no attr>";
    std::string name = attr->Name;
    Info->ReleaseTypeAttr(attr);
    return name;
}

// Each test gets its own freshly loaded library in lib_. Info and InfoAt must return a value, and
// gtest's ASSERT only works in void functions, so they use EXPECT; on failure they hand back an
// empty reference.
class TypeLib : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ktLoadTypeLib(kToy.c_str(), lib_.Put()), S_OK); }

    TRef<ITypeInfo> Info(REFGUID Guid) {
        TRef<ITypeInfo> info;
        EXPECT_EQ(lib_->GetTypeInfoOfGuid(Guid, info.Put()), S_OK);
        return info;
    }
    TRef<ITypeInfo> InfoAt(UINT Index) {
        TRef<ITypeInfo> info;
        EXPECT_EQ(lib_->GetTypeInfo(Index, info.Put()), S_OK);
        return info;
    }

    TRef<ITypeLib> lib_;
};

// The toy's types in table order.
struct TypeRow {
    TYPEKIND Kind;
    const char* Name;
    GUID Guid;
};
// Index i in this table is checked against GetTypeInfo(i) and the index GetContainingTypeLib
// reports, so the order must match the library's. The enumeration carries GUID_NULL: the by-GUID
// test skips it, and GUID_NULL is expected to be refused.
const TypeRow kTypes[] = {
    {TKIND_ENUM, "EToyMode", GUID_NULL},
    {TKIND_INTERFACE, "IToyBase", IID_IToyBase},
    {TKIND_INTERFACE, "IToy", IID_IToy},
    {TKIND_INTERFACE, "IToyItem", IID_IToyItem},
    {TKIND_DISPATCH, "IToyEvents", IID_IToyEvents},
    {TKIND_COCLASS, "Toy", CLSID_Toy},
    {TKIND_COCLASS, "ToyItem", CLSID_ToyItem},
};
// Seven types, so 7 is also the first index every by-index call must refuse.
constexpr UINT kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);

TEST_F(TypeLib, AnswersTheLibraryAndEachTypeByIndex) {
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(lib_->GetLibAttr(&attr), S_OK);
    EXPECT_EQ(attr->LibId, LIBID_DispatchToy);
    EXPECT_EQ(attr->Major, 1);
    EXPECT_EQ(attr->Minor, 0);
    EXPECT_EQ(attr->Lcid, 0x409u);
    lib_->ReleaseTLibAttr(attr);
    TBstr name;
    // Index -1 asks for the library's own documentation rather than a type's; -2 is refused
    // further down.
    ASSERT_EQ(lib_->GetDocumentation(-1, name.Put(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(name.Text(), "DispatchToy");

    ASSERT_EQ(lib_->GetTypeInfoCount(), kTypeCount);
    for (UINT i = 0; i < kTypeCount; ++i) {
        SCOPED_TRACE(kTypes[i].Name);
        // kind starts at -1 and context at 7, so a call that leaves its out value untouched fails
        // the checks that follow.
        TYPEKIND kind = -1;
        ASSERT_EQ(lib_->GetTypeInfoType(i, &kind), S_OK);
        EXPECT_EQ(kind, kTypes[i].Kind);
        TBstr docName, doc, helpFile;
        DWORD context = 7;
        ASSERT_EQ(lib_->GetDocumentation(static_cast<INT>(i), docName.Put(), doc.Put(), &context, helpFile.Put()),
                  S_OK);
        EXPECT_EQ(docName.Text(), kTypes[i].Name);
        // The tables carry no doc strings or help contexts: the doc string comes back null and the
        // context as zero.
        EXPECT_EQ(doc.Get(), nullptr);
        EXPECT_EQ(context, 0u);
        TRef<ITypeInfo> info = InfoAt(i);
        TYPEATTR* type = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&type), S_OK);
        EXPECT_STREQ(type->Name, kTypes[i].Name);
        EXPECT_EQ(type->Guid, kTypes[i].Guid);
        EXPECT_EQ(type->Kind, kTypes[i].Kind);
        info->ReleaseTypeAttr(type);
        TRef<ITypeLib> containing;
        // 99 is a sentinel; the containing library must report each type at its table index.
        UINT index = 99;
        ASSERT_EQ(info->GetContainingTypeLib(containing.Put(), &index), S_OK);
        EXPECT_EQ(containing.Get(), lib_.Get());
        EXPECT_EQ(index, i);
    }

    TRef<ITypeInfo> info;
    TYPEKIND kind = -1;
    // Index 7 is one past the last type. Every lookup by index refuses it, and GetTypeInfo also
    // clears its out pointer.
    EXPECT_EQ(lib_->GetTypeInfo(kTypeCount, info.Put()), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(info.Get(), nullptr);
    EXPECT_EQ(lib_->GetTypeInfoType(kTypeCount, &kind), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(lib_->GetDocumentation(static_cast<INT>(kTypeCount), name.Put(), nullptr, nullptr, nullptr),
              TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(lib_->GetDocumentation(-2, name.Put(), nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);
}

TEST_F(TypeLib, FindsEachTypeByItsGuidAndNothingElse) {
    for (UINT i = 0; i < kTypeCount; ++i) {
        if (kTypes[i].Guid == GUID_NULL) continue;
        SCOPED_TRACE(kTypes[i].Name);
        TRef<ITypeInfo> byGuid = Info(kTypes[i].Guid);
        TRef<ITypeInfo> byIndex = InfoAt(i);
        // The lookup by GUID and the lookup by index return the same object pointer, so the
        // library hands out one ITypeInfo per type rather than a new one per call.
        EXPECT_EQ(byGuid.Get(), byIndex.Get());
    }
    // The library's own GUID, one of the runtime's interfaces, and the null GUID an enumeration carries.
    for (const GUID& unknown : {LIBID_DispatchToy, IID_IDispatch, GUID_NULL}) {
        // The out pointer starts at 1 so the check below sees it cleared to null on failure.
        ITypeInfo* info = reinterpret_cast<ITypeInfo*>(1);
        EXPECT_EQ(lib_->GetTypeInfoOfGuid(unknown, &info), TYPE_E_ELEMENTNOTFOUND);
        EXPECT_EQ(info, nullptr);
    }
}

// GetFuncDesc counts over the chain, the base's members first, so the index follows the function-table slots.
TEST_F(TypeLib, MembersRunOverTheChainBaseFirst) {
    struct Row {
        DISPID Id;
        const char* Name;
        INVOKEKIND Kind;
        std::int32_t ParamCount;
        bool HasResult;
    };
    // The base's two members (DISPIDs 30 and 31) come first, then IToy's own. A read-write
    // property takes two entries with the same DISPID, its get and then its put.
    const Row rows[] = {
        {30, "Version", INVOKE_PROPERTYGET, 0, true}, {31, "Reset", INVOKE_FUNC, 0, false},
        {1, "Count", INVOKE_PROPERTYGET, 0, true},    {1, "Count", INVOKE_PROPERTYPUT, 1, false},
        {2, "Name", INVOKE_PROPERTYGET, 0, true},     {2, "Name", INVOKE_PROPERTYPUT, 1, false},
        {3, "Flag", INVOKE_PROPERTYGET, 0, true},     {3, "Flag", INVOKE_PROPERTYPUT, 1, false},
        {4, "Mode", INVOKE_PROPERTYGET, 0, true},     {4, "Mode", INVOKE_PROPERTYPUT, 1, false},
        {5, "Link", INVOKE_PROPERTYGET, 0, true},     {5, "Link", INVOKE_PROPERTYPUT, 1, false},
        {6, "Concat", INVOKE_FUNC, 2, true},          {7, "Split", INVOKE_FUNC, 3, false},
        {8, "Fail", INVOKE_FUNC, 1, false},           {9, "FailCode", INVOKE_FUNC, 1, false},
    };
    TRef<ITypeInfo> toy = Info(IID_IToy);
    const UINT count = sizeof(rows) / sizeof(rows[0]);
    for (UINT i = 0; i < count; ++i) {
        SCOPED_TRACE(rows[i].Name);
        FUNCDESC* f = nullptr;
        ASSERT_EQ(toy->GetFuncDesc(i, &f), S_OK);
        EXPECT_EQ(f->Id, rows[i].Id);
        EXPECT_STREQ(f->Name, rows[i].Name);
        EXPECT_EQ(f->Kind, rows[i].Kind);
        // Slots start at 7 for the first base member. Example: i = 2, Count's get, is slot 9,
        // IToy's first own member, which is the FirstSlot checked below.
        EXPECT_EQ(f->Slot, static_cast<std::int32_t>(7 + i));
        EXPECT_EQ(f->ParamCount, rows[i].ParamCount);
        EXPECT_EQ(f->Result != nullptr, rows[i].HasResult);
        toy->ReleaseFuncDesc(f);
    }
    FUNCDESC* f = reinterpret_cast<FUNCDESC*>(1);
    EXPECT_EQ(toy->GetFuncDesc(count, &f), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(f, nullptr);

    // The type's own record: its own members only, after the base's slots.
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(toy->GetTypeAttr(&attr), S_OK);
    // 14 is the 16 rows above less the base's 2.
    EXPECT_EQ(attr->MemberCount, 14);
    EXPECT_EQ(attr->FirstSlot, 9);
    EXPECT_EQ(attr->Flags, TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE);
    ASSERT_NE(attr->Base, nullptr);
    EXPECT_STREQ(attr->Base->Name, "IToyBase");

    // A base of IDispatch alone, an event set, and a coclass that has no members.
    const std::pair<GUID, UINT> others[] = {{IID_IToyBase, 2}, {IID_IToyEvents, 3}, {CLSID_Toy, 0}};
    for (const auto& [guid, members] : others) {
        TRef<ITypeInfo> info = Info(guid);
        SCOPED_TRACE(AttrName(info.Get()));
        if (members > 0) {
            EXPECT_EQ(info->GetFuncDesc(members - 1, &f), S_OK);
        }
        EXPECT_EQ(info->GetFuncDesc(members, &f), TYPE_E_ELEMENTNOTFOUND);
    }
}

TEST_F(TypeLib, GivesMemberAndParameterNamesAndTheirIds) {
    struct Row {
        MEMBERID Id;
        UINT Max;
        std::vector<std::string> Names;
    };
    // A read-write property answers with its get: the name alone.
    const Row rows[] = {
        {30, 8, {"Version"}},   {31, 8, {"Reset"}},           {1, 8, {"Count"}},
        {5, 8, {"Link"}},       {6, 8, {"Concat", "A", "B"}}, {7, 8, {"Split", "S", "Head", "Tail"}},
        {7, 2, {"Split", "S"}}, {9, 8, {"FailCode", "Code"}},
    };
    TRef<ITypeInfo> toy = Info(IID_IToy);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Names[0] + " max " + std::to_string(row.Max));
        // Each returned name is a BSTR the caller owns, so the loop frees every one it reads.
        BSTR names[8] = {};
        UINT got = 99;
        ASSERT_EQ(toy->GetNames(row.Id, names, row.Max, &got), S_OK);
        std::vector<std::string> texts;
        for (UINT i = 0; i < got; ++i) {
            texts.push_back(Utf8(names[i]));
            ktSysFreeString(names[i]);
        }
        EXPECT_EQ(texts, row.Names);
        TBstr doc;
        ASSERT_EQ(toy->GetDocumentation(row.Id, doc.Put(), nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(doc.Text(), row.Names[0]);
    }
    BSTR names[2] = {};
    UINT got = 99;
    // For the unknown member 99, got is reset to 0 as well as the call failing.
    EXPECT_EQ(toy->GetNames(99, names, 2, &got), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(got, 0u);
    TBstr doc;
    EXPECT_EQ(toy->GetDocumentation(99, doc.Put(), nullptr, nullptr, nullptr), TYPE_E_ELEMENTNOTFOUND);
    // Member id -1 documents the type itself, so the text is the interface's name.
    ASSERT_EQ(toy->GetDocumentation(-1, doc.Put(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(doc.Text(), "IToy");

    // The type's GetIDsOfNames is the dispatcher's: a base member by any case, parameters by position.
    std::u16string split = u"split", tail = u"TAIL", s = u"s", nope = u"nope";
    LPOLESTR request[] = {split.data(), tail.data(), s.data(), nope.data()};
    MEMBERID ids[4] = {};
    // "split" finds DISPID 7 regardless of case. The names after it are Split's parameters,
    // numbered by position (S 0, Head 1, Tail 2), so "TAIL" gives 2 and "s" gives 0.
    EXPECT_EQ(toy->GetIDsOfNames(request, 3, ids), S_OK);
    EXPECT_EQ(std::vector<MEMBERID>(ids, ids + 3), (std::vector<MEMBERID>{7, 2, 0}));
    // When "nope" is unknown the call fails, but it still fills the names it knows and puts
    // DISPID_UNKNOWN in the unknown name's slot.
    EXPECT_EQ(toy->GetIDsOfNames(request, 4, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(std::vector<MEMBERID>(ids, ids + 4), (std::vector<MEMBERID>{7, 2, 0, DISPID_UNKNOWN}));
}

TEST_F(TypeLib, GivesEnumerationValues) {
    // The enumeration is taken by index 0 because it has no GUID to look it up by.
    TRef<ITypeInfo> mode = InfoAt(0);
    const std::pair<const char*, std::int32_t> values[] = {{"tmOff", 0}, {"tmOn", 1}, {"tmAuto", 2}};
    for (UINT i = 0; i < 3; ++i) {
        VARDESC* v = nullptr;
        ASSERT_EQ(mode->GetVarDesc(i, &v), S_OK);
        EXPECT_STREQ(v->Name, values[i].first);
        EXPECT_EQ(v->Value, values[i].second);
        mode->ReleaseVarDesc(v);
    }
    VARDESC* v = nullptr;
    EXPECT_EQ(mode->GetVarDesc(3, &v), TYPE_E_ELEMENTNOTFOUND);
    // An interface has no variables, so even index 0 is refused.
    EXPECT_EQ(Info(IID_IToy)->GetVarDesc(0, &v), TYPE_E_ELEMENTNOTFOUND);
}

// An interface's one implemented type is its described base; a coclass's are its default (index 0) and its
// event source (index 1).
TEST_F(TypeLib, FollowsBasesAndImplementedTypes) {
    struct Row {
        GUID Type;
        UINT Index;
        const char* Refers; // null: none
        INT Flags;
    };
    // Rows with a null Refers expect both calls to refuse that index. IToyBase's only base is
    // IDispatch, which the library does not describe, so its index 0 is refused.
    const Row rows[] = {
        {IID_IToy, 0, "IToyBase", 0},
        {IID_IToy, 1, nullptr, 0},
        // IDispatch is no type of the library.
        {IID_IToyBase, 0, nullptr, 0},
        {IID_IToyEvents, 0, nullptr, 0},
        {CLSID_Toy, 0, "IToy", IMPLTYPEFLAG_FDEFAULT},
        {CLSID_Toy, 1, "IToyEvents", IMPLTYPEFLAG_FSOURCE},
        {CLSID_Toy, 2, nullptr, 0},
        {CLSID_ToyItem, 0, "IToyItem", IMPLTYPEFLAG_FDEFAULT},
        {CLSID_ToyItem, 1, nullptr, 0},
    };
    for (const Row& row : rows) {
        TRef<ITypeInfo> info = Info(row.Type);
        SCOPED_TRACE(AttrName(info.Get()) + " " + std::to_string(row.Index));
        HREFTYPE ref = 0;
        INT flags = -1;
        if (!row.Refers) {
            EXPECT_EQ(info->GetRefTypeOfImplType(row.Index, &ref), TYPE_E_ELEMENTNOTFOUND);
            EXPECT_EQ(info->GetImplTypeFlags(row.Index, &flags), TYPE_E_ELEMENTNOTFOUND);
            continue;
        }
        ASSERT_EQ(info->GetRefTypeOfImplType(row.Index, &ref), S_OK);
        TRef<ITypeInfo> target;
        ASSERT_EQ(info->GetRefTypeInfo(ref, target.Put()), S_OK);
        EXPECT_EQ(AttrName(target.Get()), row.Refers);
        ASSERT_EQ(info->GetImplTypeFlags(row.Index, &flags), S_OK);
        EXPECT_EQ(flags, row.Flags);
    }
    TRef<ITypeInfo> target;
    // 1000 is not a reference handle that IToy handed out, and the out pointer is left null.
    EXPECT_EQ(Info(IID_IToy)->GetRefTypeInfo(1000, target.Put()), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(target.Get(), nullptr);
}

TEST_F(TypeLib, RefusesNullOutPointersAndAnswersOnlyItsInterfaces) {
    TRef<ITypeInfo> toy = Info(IID_IToy);
    ITypeInfo* t = toy.Get();
    ITypeLib* l = lib_.Get();
    // Each call runs while the array is built, before any check. Every call passes a null out
    // pointer and must answer E_POINTER.
    const std::pair<const char*, HRESULT> calls[] = {
        {"ITypeLib::GetTypeInfo", l->GetTypeInfo(0, nullptr)},
        {"ITypeLib::GetTypeInfoType", l->GetTypeInfoType(0, nullptr)},
        {"ITypeLib::GetTypeInfoOfGuid", l->GetTypeInfoOfGuid(IID_IToy, nullptr)},
        {"ITypeLib::GetLibAttr", l->GetLibAttr(nullptr)},
        {"ITypeLib::QueryInterface", l->QueryInterface(IID_ITypeLib, nullptr)},
        {"ITypeInfo::GetTypeAttr", t->GetTypeAttr(nullptr)},
        {"ITypeInfo::GetFuncDesc", t->GetFuncDesc(0, nullptr)},
        {"ITypeInfo::GetVarDesc", t->GetVarDesc(0, nullptr)},
        {"ITypeInfo::GetNames", t->GetNames(1, nullptr, 1, nullptr)},
        {"ITypeInfo::GetRefTypeOfImplType", t->GetRefTypeOfImplType(0, nullptr)},
        {"ITypeInfo::GetImplTypeFlags", t->GetImplTypeFlags(0, nullptr)},
        {"ITypeInfo::GetRefTypeInfo", t->GetRefTypeInfo(0, nullptr)},
        {"ITypeInfo::GetContainingTypeLib", t->GetContainingTypeLib(nullptr, nullptr)},
        {"ITypeInfo::GetIDsOfNames", t->GetIDsOfNames(nullptr, 1, nullptr)},
        {"ITypeInfo::QueryInterface", t->QueryInterface(IID_ITypeInfo, nullptr)},
    };
    for (const auto& [what, hr] : calls) EXPECT_EQ(hr, E_POINTER) << what;

    TRef<IUnknown> unknown;
    ASSERT_EQ(l->QueryInterface(IID_IUnknown, unknown.PutVoid()), S_OK);
    // Asked for IUnknown, the library returns its own pointer.
    EXPECT_EQ(unknown.Get(), static_cast<IUnknown*>(l));
    void* other = reinterpret_cast<void*>(1);
    // The library does not answer for ITypeInfo, nor a type for ITypeLib, and each clears the out
    // pointer it was given.
    EXPECT_EQ(l->QueryInterface(IID_ITypeInfo, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    other = reinterpret_cast<void*>(1);
    EXPECT_EQ(t->QueryInterface(IID_ITypeLib, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
}

// A type library loaded from a file keeps it loaded while the library or any of its types lives.
TEST(TypeLibFile, StaysLoadedUntilTheLastRelease) {
    // No holder may have the toy loaded beforehand, or the Loaded checks below would see that
    // other hold.
    ASSERT_FALSE(Loaded(kToy));
    ITypeLib* lib = nullptr;
    ASSERT_EQ(ktLoadTypeLib(kToy.c_str(), &lib), S_OK);
    EXPECT_TRUE(Loaded(kToy));
    ITypeInfo* toy = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_IToy, &toy), S_OK);
    // After the library's last reference goes, the type it gave out keeps the file loaded, and the
    // type's records in the file stay readable.
    lib->Release();
    ASSERT_TRUE(Loaded(kToy));
    // The type's records, in the file, are still there.
    EXPECT_EQ(AttrName(toy), "IToy");
    toy->Release();
    EXPECT_FALSE(Loaded(kToy));

    // Two loads hold the file twice.
    ITypeLib* first = nullptr;
    ITypeLib* second = nullptr;
    // Each load takes its own hold on the file, so the file unloads only when the second library
    // is released.
    ASSERT_EQ(ktLoadTypeLib(kToy.c_str(), &first), S_OK);
    ASSERT_EQ(ktLoadTypeLib(kToy.c_str(), &second), S_OK);
    first->Release();
    EXPECT_TRUE(Loaded(kToy));
    EXPECT_EQ(second->GetTypeInfoCount(), kTypeCount);
    second->Release();
    EXPECT_FALSE(Loaded(kToy));

    // A file the host loaded itself: the library takes a handle of its own and leaves the host's alone.
    void* host = plat::LoadLibrary(kToy);
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(ktLoadTypeLib(kToy.c_str(), &lib), S_OK);
    lib->Release();
    EXPECT_TRUE(Loaded(kToy));
    plat::FreeLibrary(host);
    EXPECT_FALSE(Loaded(kToy));
}

// Tables in memory: the same answers, and no handle of the file they came from.
TEST(TypeLibFile, FromTablesHoldsNoFile) {
    void* host = plat::LoadLibrary(kToy);
    ASSERT_NE(host, nullptr);
    // The tables are the module's exported symbol ktTypeLibrary, so they live in the module's
    // memory.
    const auto* tables = static_cast<const ktTypeLibDesc*>(plat::GetProcAddress(host, "ktTypeLibrary"));
    ASSERT_NE(tables, nullptr);
    ITypeLib* lib = nullptr;
    ASSERT_EQ(ktTypeLibFromTables(tables, &lib), S_OK);
    EXPECT_EQ(lib->GetTypeInfoCount(), kTypeCount);
    ITypeInfo* toy = nullptr;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_IToy, &toy), S_OK);
    EXPECT_EQ(AttrName(toy), "IToy");
    toy->Release();
    plat::FreeLibrary(host);
    // The file unloads while lib is still alive, so building from tables took no hold on it.
    EXPECT_FALSE(Loaded(kToy));
    // Releasing reads nothing of the tables, which went with the file.
    lib->Release();
}

TEST(TypeLibFile, RefusesFilesWithoutTablesOfThisFormat) {
    // A path that cannot exist, containing quotes, an apostrophe and non-ASCII bytes, so the error
    // description must carry the path through unchanged.
    const std::string missing = "/nonexistent/d'Artagnan \"\xC2\xAB\xD1\x91\xC2\xBB\".so";
    struct Row {
        std::string Path;
        std::string Reason; // the whole description, or a part of it for the loader's text
        bool Whole;
    };
    // For the two missing files, the description comes from the loader and is only required to
    // contain the path. For the other two, the whole description is fixed.
    const Row rows[] = {
        {missing, missing, false},
        {kToy + ".missing", kToy + ".missing", false},
        {kNoTables, "no type library in " + kNoTables, true},
        {kBadFormat, "type library format 99, expected 1", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Path);
        // Preset to 1 so the test can see the refusal clear the out pointer.
        ITypeLib* lib = reinterpret_cast<ITypeLib*>(1);
        EXPECT_EQ(ktLoadTypeLib(row.Path.c_str(), &lib), TYPE_E_CANTLOADLIBRARY);
        EXPECT_EQ(lib, nullptr);
        // Each refusal must leave error information behind, and TakeErrorInfo returns it for the
        // checks that follow.
        const TErrorText error = TakeErrorInfo();
        ASSERT_TRUE(error.Present);
        if (row.Whole) {
            EXPECT_EQ(error.Description, row.Reason);
        } else {
            EXPECT_NE(error.Description.find(row.Reason), std::string::npos) << error.Description;
        }
        // A refused file is not kept loaded.
        EXPECT_FALSE(Loaded(row.Path));
    }

    // A null out pointer gives E_POINTER; a null path or null tables gives E_INVALIDARG.
    EXPECT_EQ(ktLoadTypeLib(kToy.c_str(), nullptr), E_POINTER);
    ITypeLib* lib = nullptr;
    EXPECT_EQ(ktLoadTypeLib(nullptr, &lib), E_INVALIDARG);
    EXPECT_EQ(ktTypeLibFromTables(nullptr, &lib), E_INVALIDARG);
    // A descriptor one format past KT_TYPELIB_FORMAT, with the toy's LIBID and a zero and a null
    // in its last two fields. The refusal text reports the format as 2 and expects 1.
    const ktTypeLibDesc later{KT_TYPELIB_FORMAT + 1, LIBID_DispatchToy, "Later", 1, 0, 0x409, 0, nullptr};
    EXPECT_EQ(ktTypeLibFromTables(&later, &lib), TYPE_E_CANTLOADLIBRARY);
    EXPECT_EQ(TakeErrorInfo().Description, "type library format 2, expected 1");
    EXPECT_EQ(lib, nullptr);
    // With the same too-new tables, a null out pointer still answers E_POINTER, so the out pointer
    // is checked before the format.
    EXPECT_EQ(ktTypeLibFromTables(&later, nullptr), E_POINTER);
}

} // namespace
