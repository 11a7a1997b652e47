// The registry calls on a real registry file: UTF-16 in and UTF-8 in the file, keys and values, what they refuse,
// failing writes, and the registration of a type library's keys.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "automation/runtime/RuntimeObject.h"
#include "ktcom/typeinfo.h"
#include "tests/automation/testserver/Kit.h"
#include "tests/support/TempDir.h"

using namespace kttest;

namespace {

// Each test gets its own apartment on a registry file inside a new folder whose name holds a
// combining accent, a double quote and apostrophes. Every path the runtime builds or reports must
// carry those characters through unchanged.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        folder = dir.path() + "/Re\u0301gistre 'O\"K'";
        // An ASSERT in SetUp stops the test, so no test body runs without its own folder and an
        // apartment open on the file.
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        file = folder + "/classes.reg";
        ASSERT_EQ(ktComInitialize(U16(file).c_str()), S_OK);
    }
    void TearDown() override {
        // Passing 0 resets the injected write failure before the apartment closes, so a count
        // armed by a test but not used up does not carry into teardown or the next test.
        ktFailRegistryWriteAt(0);
        ktComUninitialize();
    }
    // A fresh apartment on the same file: what it reads came from the file.
    void Reopen() {
        ktComUninitialize();
        // An ASSERT inside a helper only returns from Reopen, and the calling test keeps running.
        // A failed reopen then also shows as failures of the later look-ups.
        ASSERT_EQ(ktComInitialize(U16(file).c_str()), S_OK);
    }

    vtest::TempDir dir;
    // folder is the odd-named folder and file is the registry file inside it, both as UTF-8 text.
    std::string folder, file;
};

// Each case is written through the UTF-16 calls and read back after Reopen, so every value comes
// from the file. The cases cover an empty name for the default value, and quotes in keys, names
// and data. They cover backslashes that split a key into subkeys, non-ASCII text with a character
// outside the BMP, characters with a meaning in the file's bracketed text form, and empty data.
TEST_F(Registry, ValuesGoToTheFileAsUtf8AndComeBackAsWritten) {
    struct Case {
        std::u16string key, name, data;
    } const cases[] = {
        {u"Plain", u"", u"text"},
        {u"Quotes \"and\" 'apostrophes'", u"Name \"q\" 'a'", u"C:\\path\\with \"quotes\" and 'ap'"},
        {u"\u041a\u0438\u0440\u0438\u043b\u043b\u0438\u0446\u0430\\\u043f\u043e\u0434", u"\u0438\u043c\u044f",
         u"caf\u00e9 \U0001F642"},
        {u"Odd\\Characters", u"=@", u"=@\"\\[x]"},
        {u"Empty", u"", u""},
    };
    // ktRegSetValue creates missing keys along the path itself. No case calls ktRegCreateKey
    // first, including the nested Cyrillic and Odd\Characters keys.
    for (const auto& c : cases) ASSERT_EQ(ktRegSetValue(c.key.c_str(), c.name.c_str(), c.data.c_str()), S_OK);
    Reopen();
    for (const auto& c : cases)
        EXPECT_EQ(Query(c.key, c.name.c_str()), plat::UTF8Encode(c.data)) << plat::UTF8Encode(c.key);
    const std::string bytes = FileBytes(file);
    // Searching the raw bytes of the file shows the non-ASCII text is stored as UTF-8, not escaped
    // and not as UTF-16.
    EXPECT_NE(bytes.find("caf\xc3\xa9 \xf0\x9f\x99\x82"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\xd0\x9a\xd0\xb8\xd1\x80"), std::string::npos) << bytes;
    // Names ignore ASCII case; null and "" are the default value.
    EXPECT_EQ(Query(u"PLAIN", u""), "text");
    EXPECT_EQ(Query(u"plain"), "text");
    // Case folding applies to the key path and the value name in one call, while the quotes and
    // apostrophes stay part of both names.
    EXPECT_EQ(Query(u"quotes \"AND\" 'apostrophes'", u"NAME \"Q\" 'A'"), "C:\\path\\with \"quotes\" and 'ap'");
    EXPECT_NE(Listing(file), "");
}

TEST_F(Registry, KeysExistUntilTheirTreeIsDeleted) {
    // Creating A\B\C also makes A and A\B, as the existence checks below show without creating
    // them separately.
    ASSERT_EQ(ktRegCreateKey(u"A\\B\\C"), S_OK);
    ASSERT_EQ(ktRegSetValue(u"A\\B\\C", u"v", u"1"), S_OK);
    ASSERT_EQ(ktRegSetValue(u"A", u"v", u"kept"), S_OK);
    EXPECT_EQ(ktRegKeyExists(u"A"), S_OK);
    EXPECT_EQ(ktRegKeyExists(u"a\\b"), S_OK);
    EXPECT_EQ(ktRegKeyExists(u"A\\B\\C"), S_OK);
    // S_FALSE, not an error code, reports a well-formed key that is absent.
    EXPECT_EQ(ktRegKeyExists(u"A\\X"), S_FALSE);
    // The lower-case a matches A. The call removes B and its child C.
    EXPECT_EQ(ktRegDeleteTree(u"a\\B"), S_OK);
    EXPECT_EQ(ktRegKeyExists(u"A\\B\\C"), S_FALSE);
    EXPECT_EQ(ktRegKeyExists(u"A\\B"), S_FALSE);
    // The value of A survives the deletion of its subtree.
    EXPECT_EQ(Query(u"A", u"v"), "kept");
    // Deleting what is not there succeeds.
    EXPECT_EQ(ktRegDeleteTree(u"A\\B"), S_OK);
    EXPECT_EQ(ktRegDeleteTree(u"Nothing\\Here"), S_OK);
}

TEST_F(Registry, MissingValuesAndMalformedKeysAreRefused) {
    ASSERT_EQ(ktRegSetValue(u"Key", u"Name", u"x"), S_OK);
    // data starts as a non-null value, so the check that follows proves a failed query writes null
    // into it.
    BSTR data = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(ktRegQueryValue(u"Key", u"Other", &data), REGDB_E_KEYMISSING);
    EXPECT_EQ(data, nullptr);
    // The error info set by the failed query names the missing value.
    EXPECT_NE(ErrorDescription().find("Other"), std::string::npos);
    // A missing key gives the same code as a missing value.
    EXPECT_EQ(ktRegQueryValue(u"Key\\Sub", nullptr, &data), REGDB_E_KEYMISSING);
    // A null out pointer is refused with E_POINTER even though the value exists.
    EXPECT_EQ(ktRegQueryValue(u"Key", u"Name", nullptr), E_POINTER);

    // The paths are null, empty, an empty segment between two backslashes, a leading backslash, a
    // trailing backslash, and a control character. The last entry is two adjacent literals so the
    // compiler does not read \x01 and the following B as one hex escape.
    const char16_t* const bad[] = {nullptr,
                                   u"",
                                   u"A\\\\B",
                                   u"\\A",
                                   u"A\\",
                                   u"A\x01"
                                   u"B"};
    for (const char16_t* key : bad) {
        // shown labels failures, and a null key cannot be encoded, so it is printed as (null).
        const std::string shown = key ? plat::UTF8Encode(key) : "(null)";
        // Each of the five calls refuses the same malformed paths with E_INVALIDARG.
        EXPECT_EQ(ktRegCreateKey(key), E_INVALIDARG) << shown;
        EXPECT_EQ(ktRegSetValue(key, u"", u"x"), E_INVALIDARG) << shown;
        EXPECT_EQ(ktRegQueryValue(key, u"", &data), E_INVALIDARG) << shown;
        EXPECT_EQ(ktRegKeyExists(key), E_INVALIDARG) << shown;
        EXPECT_EQ(ktRegDeleteTree(key), E_INVALIDARG) << shown;
    }
    // In a listing a key named A would follow a backslash, and the only key written is Key. An
    // absent \A therefore proves no malformed A path created anything.
    EXPECT_EQ(Listing(file).find("\\A"), std::string::npos);
}

// No look-up cache: a change made by another writer of the file is seen by the next look-up.
TEST_F(Registry, AnotherWritersChangeIsSeenByTheNextLookUp) {
    ASSERT_EQ(ktRegSetValue(u"Shared", u"", u"old"), S_OK);
    ASSERT_EQ(Query(u"Shared"), "old");
    // A second, independent handle on the same file acts as the other writer, with its changes
    // under HKEY_CLASSES_ROOT where the runtime's keys appear.
    plat::TRegistryFile other(file, "HKEY_CLASSES_ROOT", plat::rmStrict);
    auto change = plat::TRegChange::SetValue({"Shared"}, "", plat::RegTypeString, "new 'one'");
    ASSERT_TRUE(other.Apply(change));
    // The apostrophe in the new value must also come through a change made by the other handle.
    EXPECT_EQ(Query(u"Shared"), "new 'one'");
    auto gone = plat::TRegChange::DeleteKey({"Shared"});
    ASSERT_TRUE(other.Apply(gone));
    // A key deleted by the other handle is reported as absent, not as an error.
    EXPECT_EQ(ktRegKeyExists(u"Shared"), S_FALSE);
}

// The n-th write from now fails once; the file keeps every earlier change and stays readable.
TEST_F(Registry, AFailingWriteKeepsTheEarlierChangesAndTheFileReadable) {
    struct Case {
        const char* what;
        std::function<HRESULT()> write;
        const char* absent; // what the failed write would have changed
    } const cases[] = {
        {"create", [] { return ktRegCreateKey(u"Made\\Key"); }, "Made"},
        {"set", [] { return ktRegSetValue(u"Keep", u"Extra", u"value"); }, "Extra"},
        {"delete", [] { return ktRegDeleteTree(u"Keep"); }, nullptr},
    };
    for (const auto& c : cases) {
        // Each case starts from the same state, with Made, Before and After removed and Keep
        // holding a value. The delete case then has something to delete, and one case's leftovers
        // do not decide another.
        ASSERT_EQ(ktRegDeleteTree(u"Made"), S_OK);
        ASSERT_EQ(ktRegDeleteTree(u"Before"), S_OK);
        ASSERT_EQ(ktRegDeleteTree(u"After"), S_OK);
        ASSERT_EQ(ktRegSetValue(u"Keep", u"", u"kept 'value'"), S_OK);
        // Armed after the setup writes. With 2, the next write (Before) succeeds and the second
        // one from now, the case's own write, fails.
        ktFailRegistryWriteAt(2);
        EXPECT_EQ(ktRegSetValue(u"Before", u"", u"1"), S_OK) << c.what;
        // The snapshot is taken after the successful write, so the comparison covers only the
        // failed one.
        const std::string before = FileBytes(file);
        EXPECT_EQ(c.write(), REGDB_E_WRITEREGDB) << c.what;
        // The error description names the registry file.
        EXPECT_NE(ErrorDescription().find(file), std::string::npos) << c.what;
        // The failed write leaves the file byte for byte as it was.
        EXPECT_EQ(FileBytes(file), before) << c.what;
        // The failure fires once: the next write succeeds.
        EXPECT_EQ(ktRegSetValue(u"After", u"", u"3"), S_OK) << c.what;
        const std::string listing = Listing(file);
        EXPECT_NE(listing.find("[HKEY_CLASSES_ROOT\\Before]"), std::string::npos) << c.what;
        EXPECT_NE(listing.find("[HKEY_CLASSES_ROOT\\After]"), std::string::npos) << c.what;
        // Keep's value must survive, which is the check that matters for the delete case whose
        // absent is null.
        EXPECT_NE(listing.find("kept 'value'"), std::string::npos) << c.what;
        if (c.absent) {
            // absent is searched in the whole listing, so Made and Extra must not occur anywhere
            // else in it.
            EXPECT_EQ(listing.find(c.absent), std::string::npos) << c.what;
        }
    }
}

// A file another program broke after the start is refused by every call, and never written over.
TEST_F(Registry, AFileBrokenMeanwhileIsRefusedAndNotOverwritten) {
    ASSERT_EQ(ktRegSetValue(u"Key", u"", u"x"), S_OK);
    // The file uses CR LF line ends, and its fourth line is no valid entry. The error must cite
    // that line by number and by its text.
    const std::string broken = "; Varenta registry store\r\n\r\n[HKEY_CLASSES_ROOT\\Key]\r\nbroken 'line'\r\n";
    { std::ofstream(file, std::ios::binary) << broken; }
    // The damage is noticed on this look-up without reopening, because each look-up reads the file
    // again.
    EXPECT_EQ(Query(u"Key"), "<80040150>");
    const std::string why = ErrorDescription();
    EXPECT_NE(why.find(file), std::string::npos) << why;
    EXPECT_NE(why.find("line 4"), std::string::npos) << why;
    EXPECT_NE(why.find("broken 'line'"), std::string::npos) << why;
    // For an existence check a broken file is a read failure, not S_FALSE.
    EXPECT_EQ(ktRegKeyExists(u"Key"), REGDB_E_READREGDB);
    EXPECT_EQ(ktRegSetValue(u"Key", u"", u"y"), REGDB_E_WRITEREGDB);
    // The refused write did not rewrite the file: its bytes are still exactly what was written.
    EXPECT_EQ(FileBytes(file), broken);
}

TEST_F(Registry, WithoutARegistryLookUpsFindNothingAndWritesFail) {
    ASSERT_EQ(ktRegSetValue(u"There", u"", u"x"), S_OK);
    // The apartment is restarted with no registry file. The file written before must not be read
    // or touched.
    ktComUninitialize();
    ASSERT_EQ(ktComInitializeNoRegistry(), S_OK);
    const std::string before = FileBytes(file);
    // Without a registry, existence checks report absence instead of failing.
    EXPECT_EQ(ktRegKeyExists(u"There"), S_FALSE);
    EXPECT_EQ(Query(u"There"), "<80040152>");
    EXPECT_EQ(ktRegSetValue(u"New", u"", u"x"), REGDB_E_WRITEREGDB);
    EXPECT_EQ(ktRegCreateKey(u"New"), REGDB_E_WRITEREGDB);
    EXPECT_EQ(ktRegDeleteTree(u"There"), REGDB_E_WRITEREGDB);
    // None of the refused writes reached the old file.
    EXPECT_EQ(FileBytes(file), before);
}

// ---------------------------------------------------------------------------------------------------------------
// Type-library registration, read through a hand-written ITypeLib over hand-written records.

class TTypeInfo final : public kt::rt::TRuntimeObject<ITypeInfo> {
public:
    // The object keeps a reference to the descriptor, so the descriptor must outlive it. Here the
    // descriptors are namespace-scope constants.
    explicit TTypeInfo(const ktTypeDesc& Desc) : desc_(Desc) {}
    bool Answers(REFIID riid) const override { return riid == IID_ITypeInfo; }
    // The descriptor itself is handed out as the TYPEATTR, so ReleaseTypeAttr has nothing to free.
    // Registration succeeds while the other members return E_NOTIMPL.
    HRESULT GetTypeAttr(TYPEATTR** attr) override {
        *attr = const_cast<ktTypeDesc*>(&desc_);
        return S_OK;
    }
    void ReleaseTypeAttr(TYPEATTR*) override {}
    HRESULT GetTypeComp(void**) override { return E_NOTIMPL; }
    HRESULT GetFuncDesc(UINT, FUNCDESC**) override { return E_NOTIMPL; }
    HRESULT GetVarDesc(UINT, VARDESC**) override { return E_NOTIMPL; }
    HRESULT GetNames(MEMBERID, BSTR*, UINT, UINT*) override { return E_NOTIMPL; }
    HRESULT GetRefTypeOfImplType(UINT, HREFTYPE*) override { return E_NOTIMPL; }
    HRESULT GetImplTypeFlags(UINT, INT*) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(LPOLESTR*, UINT, MEMBERID*) override { return E_NOTIMPL; }
    HRESULT Invoke(void*, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT GetDocumentation(MEMBERID, BSTR*, BSTR*, DWORD*, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
    HRESULT GetRefTypeInfo(HREFTYPE, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT AddressOfMember(MEMBERID, INVOKEKIND, void**) override { return E_NOTIMPL; }
    HRESULT CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT GetMops(MEMBERID, BSTR*) override { return E_NOTIMPL; }
    HRESULT GetContainingTypeLib(ITypeLib**, UINT*) override { return E_NOTIMPL; }
    void ReleaseFuncDesc(FUNCDESC*) override {}
    void ReleaseVarDesc(VARDESC*) override {}

private:
    // This is a reference, not a copy, bound to one element of a constant descriptor array.
    const ktTypeDesc& desc_;
};

// Lives on the stack: its own references do not count.
class TTypeLib final : public ITypeLib {
public:
    explicit TTypeLib(const ktTypeLibDesc& Desc) : desc_(Desc) {}
    // No QueryInterface support: registration has to work from the ITypeLib pointer it is given.
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts keep Release from ever reaching zero, so nothing tries to delete an object on
    // the stack.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    UINT GetTypeInfoCount() override { return static_cast<UINT>(desc_.TypeCount); }
    // Each call makes a new TTypeInfo over the index-th descriptor, and the caller owns its one
    // reference. An index at or past TypeCount, for example 4 for kLib, gives
    // TYPE_E_ELEMENTNOTFOUND.
    HRESULT GetTypeInfo(UINT index, ITypeInfo** info) override {
        if (index >= GetTypeInfoCount()) return TYPE_E_ELEMENTNOTFOUND;
        *info = new TTypeInfo(desc_.Types[index]);
        (*info)->AddRef();
        return S_OK;
    }
    HRESULT GetTypeInfoType(UINT, TYPEKIND*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfoOfGuid(REFGUID, ITypeInfo**) override { return E_NOTIMPL; }
    // The library descriptor itself serves as the TLIBATTR, cast like the type info's, so
    // ReleaseTLibAttr frees nothing.
    HRESULT GetLibAttr(TLIBATTR** attr) override {
        *attr = const_cast<ktTypeLibDesc*>(&desc_);
        return S_OK;
    }
    HRESULT GetTypeComp(void**) override { return E_NOTIMPL; }
    HRESULT GetDocumentation(INT, BSTR*, BSTR*, DWORD*, BSTR*) override { return E_NOTIMPL; }
    HRESULT IsName(LPOLESTR, ULONG, BOOL*) override { return E_NOTIMPL; }
    HRESULT FindName(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, std::uint16_t*) override { return E_NOTIMPL; }
    void ReleaseTLibAttr(TLIBATTR*) override {}

private:
    const ktTypeLibDesc& desc_;
};

// The GUIDs differ only in their second field and last byte. The keys below spell them in braces
// with upper-case hex, as kLibKey does for kLibId.
constexpr GUID kLibId{0xA1B2C3D4, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr GUID kOldIface{0xA1B2C3D4, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
constexpr GUID kIface{0xA1B2C3D4, 0x0003, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};
constexpr GUID kEvents{0xA1B2C3D4, 0x0004, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x04}};
constexpr GUID kEnum{0xA1B2C3D4, 0x0005, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x05}};
constexpr GUID kClass{0xA1B2C3D4, 0x0006, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x06}};

// Builds a descriptor of the given kind, GUID and name with no members and the other fields fixed.
ktTypeDesc Type(TYPEKIND Kind, GUID Guid, const char* Name) {
    return ktTypeDesc{Kind, Guid, Name, 0, nullptr, 7, 0, nullptr, 0, nullptr, nullptr, nullptr};
}

// Version 1.0 has one interface; 2.10 an interface, a dispinterface, an enumeration and a coclass.
const ktTypeDesc kOldTypes[] = {Type(TKIND_INTERFACE, kOldIface, "IOld")};
const ktTypeDesc kTypes[] = {Type(TKIND_INTERFACE, kIface, "IThing"), Type(TKIND_DISPATCH, kEvents, "IThingEvents"),
                             Type(TKIND_ENUM, kEnum, "EMode"), Type(TKIND_COCLASS, kClass, "Thing")};
// Two versions of one library share kLibId and its name. The apostrophe in the name must pass
// unchanged into the registry value.
const ktTypeLibDesc kOldLib{KT_TYPELIB_FORMAT, kLibId, "kt'lib", 1, 0, 0x409, 1, kOldTypes};
const ktTypeLibDesc kLib{KT_TYPELIB_FORMAT, kLibId, "kt'lib", 2, 10, 0x409, 4, kTypes};

// kLibKey is kLibId in registry spelling under TypeLib, and kLibText is the same GUID as the text
// stored in values.
const std::u16string kLibKey = u"TypeLib\\{A1B2C3D4-0001-4000-8000-000000000001}";
const std::string kLibText = "{A1B2C3D4-0001-4000-8000-000000000001}";

TEST_F(Registry, ATypeLibraryRegistersItsVersionAndItsInterfaces) {
    // The library path has a non-ASCII folder name and an apostrophe. With no help folder given,
    // HELPDIR becomes the folder of this path, as the expected list shows.
    const std::string path = "/opt/Biblioth\xc3\xa8que 'x'/libthing.so";
    TTypeLib lib(kLib);
    ASSERT_EQ(ktRegisterTypeLib(&lib, path.c_str(), nullptr), S_OK);
    // The version key holds the library name, 0\linux64 the file path, FLAGS 0 and HELPDIR the
    // folder. The interface and the dispinterface each get an Interface key with their name and a
    // TypeLib subkey naming the library.
    const std::pair<std::u16string, std::string> expected[] = {
        {kLibKey + u"\\2.10", "kt'lib"},
        {kLibKey + u"\\2.10\\0\\linux64", path},
        {kLibKey + u"\\2.10\\FLAGS", "0"},
        {kLibKey + u"\\2.10\\HELPDIR", "/opt/Biblioth\xc3\xa8que 'x'"},
        {u"Interface\\{A1B2C3D4-0003-4000-8000-000000000003}", "IThing"},
        {u"Interface\\{A1B2C3D4-0003-4000-8000-000000000003}\\TypeLib", kLibText},
        {u"Interface\\{A1B2C3D4-0004-4000-8000-000000000004}", "IThingEvents"},
        {u"Interface\\{A1B2C3D4-0004-4000-8000-000000000004}\\TypeLib", kLibText},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(Query(key), value) << plat::UTF8Encode(key);
    // The Version value is MAJOR.MINOR with the minor in decimal: minor 10 gives 2.10.
    EXPECT_EQ(Query(u"Interface\\{A1B2C3D4-0003-4000-8000-000000000003}\\TypeLib", u"Version"), "2.10");
    // The enumeration and the coclass get no Interface key. Of these four types, only the
    // interface and dispatch kinds do.
    EXPECT_EQ(ktRegKeyExists(u"Interface\\{A1B2C3D4-0005-4000-8000-000000000005}"), S_FALSE);
    EXPECT_EQ(ktRegKeyExists(u"Interface\\{A1B2C3D4-0006-4000-8000-000000000006}"), S_FALSE);
    // A help folder given is taken as it is; registering again leaves the same registry.
    ASSERT_EQ(ktRegisterTypeLib(&lib, path.c_str(), "/usr/share/doc/thing"), S_OK);
    EXPECT_EQ(Query(kLibKey + u"\\2.10\\HELPDIR"), "/usr/share/doc/thing");
    // Registering with no help folder again returns HELPDIR to the default. The two identical runs
    // that follow must leave an identical listing.
    ASSERT_EQ(ktRegisterTypeLib(&lib, path.c_str(), nullptr), S_OK);
    const std::string once = Listing(file);
    ASSERT_EQ(ktRegisterTypeLib(&lib, path.c_str(), nullptr), S_OK);
    EXPECT_EQ(Listing(file), once);
}

TEST_F(Registry, UnregisteringAVersionLeavesTheOthersAndTheLastTakesTheLibraryKey) {
    // Another library's keys, which must survive (the shared TypeLib and Interface keys stay with them).
    ASSERT_EQ(ktRegSetValue(u"TypeLib\\{other}\\1.0", u"", u"other"), S_OK);
    // This interface entry names {other}, so unregistering kLib must not remove it even though
    // both share the Interface parent.
    ASSERT_EQ(ktRegSetValue(u"Interface\\{00000000-1111-2222-3333-444444444444}\\TypeLib", u"", u"{other}"), S_OK);
    ASSERT_EQ(ktRegSetValue(u"Interface\\{00000000-1111-2222-3333-444444444444}\\TypeLib", u"Version", u"1.0"), S_OK);
    // before lists only the other library's keys. Once both versions of kLib are gone, the file
    // must list exactly the same.
    const std::string before = Listing(file);
    TTypeLib old(kOldLib), lib(kLib);
    ASSERT_EQ(ktRegisterTypeLib(&old, "/lib/old.so", nullptr), S_OK);
    ASSERT_EQ(ktRegisterTypeLib(&lib, "/lib/new.so", nullptr), S_OK);

    // Removing 1.0 drops its version key and IOld's Interface key, while 2.10's keys and IThing
    // stay.
    ASSERT_EQ(ktUnRegisterTypeLib(kLibId, 1, 0), S_OK);
    EXPECT_EQ(ktRegKeyExists((kLibKey + u"\\1.0").c_str()), S_FALSE);
    EXPECT_EQ(ktRegKeyExists(u"Interface\\{A1B2C3D4-0002-4000-8000-000000000002}"), S_FALSE);
    EXPECT_EQ(Query(kLibKey + u"\\2.10\\0\\linux64"), "/lib/new.so");
    EXPECT_EQ(Query(u"Interface\\{A1B2C3D4-0003-4000-8000-000000000003}"), "IThing");

    // Removing the last version also removes TypeLib\{kLibId} itself, leaving the listing equal to
    // before.
    ASSERT_EQ(ktUnRegisterTypeLib(kLibId, 2, 10), S_OK);
    EXPECT_EQ(ktRegKeyExists(kLibKey.c_str()), S_FALSE);
    EXPECT_EQ(Listing(file), before);
    // What is not registered unregisters without complaint.
    EXPECT_EQ(ktUnRegisterTypeLib(kLibId, 2, 10), S_OK);
    EXPECT_EQ(Listing(file), before);
}

// The library's keys are one change: a write that fails leaves the file as it was.
TEST_F(Registry, ATypeLibraryWhoseRegistrationFailsWritesNothing) {
    ASSERT_EQ(ktRegSetValue(u"Present", u"", u"x"), S_OK);
    const std::string before = FileBytes(file);
    TTypeLib lib(kLib);
    // The failure is armed at the 1st, 3rd and 10th write. Each time the whole registration fails
    // and the file is unchanged: with 3, the two writes before the failing one leave nothing
    // behind either.
    for (LONG n : {1, 3, 10}) {
        ktFailRegistryWriteAt(n);
        EXPECT_EQ(ktRegisterTypeLib(&lib, "/lib/thing.so", nullptr), REGDB_E_WRITEREGDB) << n;
        EXPECT_EQ(FileBytes(file), before) << n;
        EXPECT_EQ(ktRegKeyExists(kLibKey.c_str()), S_FALSE) << n;
    }
    // Each injected failure fires once, so with nothing armed now the registration succeeds.
    ASSERT_EQ(ktRegisterTypeLib(&lib, "/lib/thing.so", nullptr), S_OK);
    // Unregistering fails on its second write. Afterwards the version's FLAGS value and the
    // interface's key are both still in place.
    ktFailRegistryWriteAt(2);
    EXPECT_EQ(ktUnRegisterTypeLib(kLibId, 2, 10), REGDB_E_WRITEREGDB);
    EXPECT_EQ(Query(kLibKey + u"\\2.10\\FLAGS"), "0");
    EXPECT_EQ(Query(u"Interface\\{A1B2C3D4-0003-4000-8000-000000000003}"), "IThing");
}

} // namespace
