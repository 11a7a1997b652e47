// The seven controls in process, their classes linked into the test so that the engines behind them can be looked
// at: what each factory makes, what each control answers, its safety, its design-time window, and how it saves
// and loads its engine.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ControlBase.h"
#include "ExtractX.h"
#include "VarentaX.h"
#include "engine/model/DBStructure.h"
#include "kt/ActiveXControl.h"
#include "kt/ComPtr.h"
#include "kt/ComServer.h"
#include "kt/Graphics.h"
#include "ktcom/ktcom.h"
#include "live/IBSQLExec.h"
#include "platform/component.h"
#include "tests/support/Golden.h"
#include "varentax.h"

namespace {

using namespace varentax;

// One row per coclass, holding everything a control of that class must show. That covers its
// CLSID, its default interface and that interface's bases, its event interface, its engine's class
// name, the resource id of its design-time bitmap, and its property-bag names.
struct Kind {
    const char* Coclass;
    CLSID Clsid;
    IID Default;
    std::vector<IID> Bases; // the default interface's bases, IDispatch excluded
    // Null when the control fires no events. Such a control must then refuse
    // IConnectionPointContainer.
    const IID* Events;
    const char* Engine;
    // Resource id of the picture the design-time window paints. The rows use 1 to 7 in table
    // order.
    int Bitmap;
    // Names in the order BagPropertyList yields them for the default interface. The list is empty
    // for DBStructure.
    std::vector<std::string> Bag;
};

// Built once as a function-local static, so every test walks the same seven rows in the same
// order.
const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"Varenta",
         CLSID_Varenta,
         IID_IVarentaControl,
         {IID_IVarenta, IID_ICustomVarenta},
         &IID_IVarentaEvents,
         "TVarenta",
         1,
         {"ShowFullLog", "DatabaseType", "CompareObjects", "KeepLines", "GenerateCOMMIT"}},
        {"DBStructure",
         CLSID_DBStructure,
         IID_IDBStructureControl,
         {IID_IDBStructure, IID_ICustomDBStructure},
         nullptr,
         "TDBStructure",
         2,
         {}},
        {"IBDBExtract",
         CLSID_IBDBExtract,
         IID_IIBDBExtractControl,
         {IID_IIBDBExtract, IID_IIBDBCustomExtract, IID_ICustomExtract},
         &IID_IIBDBExtractEvents,
         "TIBDBExtract",
         3,
         {"ScriptFileName", "ShowFullLog"}},
        {"IBScriptExtract",
         CLSID_IBScriptExtract,
         IID_IIBScriptExtractControl,
         {IID_IIBScriptExtract, IID_ICustomExtract},
         &IID_IIBScriptExtractEvents,
         "TIBScriptExtract",
         4,
         {"ScriptFileName", "ShowFullLog"}},
        {"SAWScriptExtract",
         CLSID_SAWScriptExtract,
         IID_ISAWScriptExtractControl,
         {IID_ISAWScriptExtract, IID_ICustomExtract},
         &IID_ISAWScriptExtractEvents,
         "TSAWScriptExtract",
         5,
         {"ScriptFileName", "ShowFullLog"}},
        {"MySQLScriptExtract",
         CLSID_MySQLScriptExtract,
         IID_IMySQLScriptExtractControl,
         {IID_IMySQLScriptExtract, IID_ICustomExtract},
         &IID_IMySQLScriptExtractEvents,
         "TMySQLScriptExtract",
         6,
         {"ScriptFileName", "ShowFullLog"}},
        {"IBSQLExec",
         CLSID_IBSQLExec,
         IID_IIBSQLExecControl,
         {IID_IIBSQLExec, IID_ISQLExec, IID_ICustomSQLExec},
         &IID_IIBSQLExecEvents,
         "TIBSQLExec",
         7,
         {"BreakOnError", "DbCharSet", "AutoDDL", "Errors"}},
    };
    return kinds;
}

// Finds a row by coclass name. An unknown name throws logic_error carrying that name, which fails
// the calling test.
const Kind& KindOf(const char* Coclass) {
    for (const Kind& k : Kinds()) {
        if (std::string(k.Coclass) == Coclass) return k;
    }
    throw std::logic_error(Coclass);
}

// A new control through its factory, as IUnknown.
kt::ComPtr<IUnknown> Create(const CLSID& Clsid) {
    kt::ComPtr<IClassFactory> factory;
    // Asks the server's class-object entry directly. EXPECT is used because ASSERT can't appear in
    // a function that returns a value. A failure leaves the result null for the caller to check.
    EXPECT_EQ(kt::detail::ServerGetClassObject(Clsid, IID_IClassFactory, factory.ReceiveVoid()), S_OK);
    kt::ComPtr<IUnknown> control;
    // Without a factory, the returned pointer stays null.
    if (factory) {
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, control.ReceiveVoid()), S_OK);
    }
    return control;
}

// Null for any object that is not built on TktActiveXControl.
vx::TktActiveXControl* Object(IUnknown* Control) {
    return dynamic_cast<vx::TktActiveXControl*>(Control);
}

// Null when the control is not a TktActiveXControl, or when its engine is not a T.
template <class T> T* EngineOf(IUnknown* Control) {
    vx::TktActiveXControl* object = Object(Control);
    return object ? dynamic_cast<T*>(object->GetEngine()) : nullptr;
}

std::string ErrorText() {
    return kt::TakeErrorInfoText();
}

// The bytes of a memory stream from its start, its position kept.
std::string Bytes(IStream* Stream) {
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    // Remembers the current position, because callers expect it kept.
    Stream->Seek(zero, STREAM_SEEK_CUR, &end);
    // Rewinds and reads in 4096-byte chunks until a read fails or returns nothing. This reads to
    // the end of the stream, not only up to the remembered position.
    Stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    std::string bytes(static_cast<std::size_t>(end), '\0');
    std::string all;
    char buffer[4096];
    for (;;) {
        ULONG read = 0;
        if (FAILED(Stream->Read(buffer, sizeof buffer, &read)) || read == 0) break;
        all.append(buffer, read);
    }
    LARGE_INTEGER back{};
    back = static_cast<LARGE_INTEGER>(end);
    // Returns to the remembered position before handing back the bytes.
    Stream->Seek(back, STREAM_SEEK_SET, nullptr);
    return all;
}

kt::ComPtr<IStream> StreamOf(const std::string& Bytes) {
    kt::ComPtr<IStream> s;
    EXPECT_EQ(ktCreateMemoryStream(s.Receive()), S_OK);
    ULONG written = 0;
    s->Write(Bytes.data(), static_cast<ULONG>(Bytes.size()), &written);
    LARGE_INTEGER zero{};
    // Rewinds so that Load reads from the first byte written.
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    return s;
}

std::string Saved(IUnknown* Control) {
    kt::ComPtr<IPersistStreamInit> persist =
        kt::ComPtr<IUnknown>(Control).As<IPersistStreamInit>(IID_IPersistStreamInit);
    kt::ComPtr<IStream> s;
    EXPECT_EQ(ktCreateMemoryStream(s.Receive()), S_OK);
    // Saves into a fresh memory stream with the dirty flag cleared, then returns everything the
    // save wrote.
    EXPECT_EQ(persist->Save(s.Get(), TRUE), S_OK);
    return Bytes(s.Get());
}

HRESULT Load(IUnknown* Control, const std::string& Stream) {
    kt::ComPtr<IPersistStreamInit> persist =
        kt::ComPtr<IUnknown>(Control).As<IPersistStreamInit>(IID_IPersistStreamInit);
    // Loads from a new stream at position 0. The HRESULT is returned so tests can check failures
    // as well as successes.
    return persist->Load(StreamOf(Stream).Get());
}

// The component stream's pieces: a short string, and a stream holding nothing but a class name.
std::string Str(const std::string& S) {
    // One length byte followed by the characters, so the length fits only up to 255. For example
    // Str("TVarenta") is the byte 8 plus eight letters, 9 bytes in all.
    return std::string(1, static_cast<char>(S.size())) + S;
}
std::string Empty(const std::string& ClassName) {
    // The signature, the class name, an empty second string and two zero bytes. A control with
    // nothing to save writes exactly this.
    return "TPF0" + Str(ClassName) + Str("") + std::string(2, '\0');
}

// Tells when the component it watches goes.
class TProbe : public plat::TComponent {
public:
    // Owned by no component; each test keeps it on its own stack.
    TProbe() : plat::TComponent(nullptr) {}
    int Removed = 0;

protected:
    // Passes the notification to the base first, then counts each opRemove. After
    // FreeNotification, the watched engine sends one when it is destroyed.
    void Notification(plat::TComponent* AComponent, plat::TOperation Operation) override {
        plat::TComponent::Notification(AComponent, Operation);
        if (Operation == plat::TOperation::opRemove) ++Removed;
    }
};

// ---------------------------------------------------------------------------------------------------------------
// Factories and identity

TEST(VarentaxFactories, EachMakesItsControlOverItsEngineAndFreesItAtTheLastRelease) {
    // For each kind, the control is created through its factory and its engine and interfaces are
    // checked. The control is released at the end of the inner block, and the test then checks
    // that the engine went with it.
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.Coclass);
        // Declared outside the inner block so that it outlives the control and can see the
        // engine's removal.
        TProbe probe;
        {
            kt::ComPtr<IUnknown> control = Create(k.Clsid);
            ASSERT_TRUE(control);
            vx::TktActiveXControl* object = Object(control.Get());
            ASSERT_NE(object, nullptr);
            ASSERT_NE(object->GetEngine(), nullptr);
            EXPECT_EQ(object->GetEngine()->ClassName(), k.Engine);
            object->GetEngine()->FreeNotification(&probe);
            // Only the IBDBExtract control owns a connection database, so that check goes through
            // its concrete class.
            if (k.Clsid == CLSID_IBDBExtract) {
                auto* extract = dynamic_cast<vx::TIBDBExtractX*>(object);
                ASSERT_NE(extract, nullptr);
                EXPECT_NE(extract->ConnectDatabase(), nullptr);
            }

            // Interfaces every control must answer; the default interface's own bases are added to
            // this list below.
            std::vector<IID> answered = {IID_IUnknown,           IID_IDispatch,           k.Default,
                                         IID_IPersistStreamInit, IID_IPersistPropertyBag, IID_IObjectSafety,
                                         IID_ISupportErrorInfo};
            answered.insert(answered.end(), k.Bases.begin(), k.Bases.end());
            for (const IID& iid : answered) {
                kt::ComPtr<IUnknown> p;
                EXPECT_EQ(control->QueryInterface(iid, p.ReceiveVoid()), S_OK);
            }
            kt::ComPtr<IUnknown> none;
            // No control answers IOleObject.
            EXPECT_EQ(control->QueryInterface(IID_IOleObject, none.ReceiveVoid()), E_NOINTERFACE);
            kt::ComPtr<IConnectionPointContainer> points;
            const HRESULT cp = control->QueryInterface(IID_IConnectionPointContainer, points.ReceiveVoid());
            // A control that fires events offers a connection point for its own event IID.
            // DBStructure, which has none, refuses the container itself.
            if (k.Events) {
                ASSERT_EQ(cp, S_OK);
                kt::ComPtr<IConnectionPoint> point;
                EXPECT_EQ(points->FindConnectionPoint(*k.Events, point.Receive()), S_OK);
            } else {
                EXPECT_EQ(cp, E_NOINTERFACE);
            }
            // Still zero while the control is held.
            EXPECT_EQ(probe.Removed, 0);
        }
        EXPECT_EQ(probe.Removed, 1) << "the engine goes with the control";
        // After the last release, the server counts no live objects and allows unloading. This
        // holds for every kind in turn.
        EXPECT_EQ(kt::TComServer::Instance().ObjectCount(), 0u);
        EXPECT_EQ(kt::TComServer::Instance().CanUnloadNow(), S_OK);
    }
}

TEST(VarentaxFactories, RefuseAggregationAndUnknownClasses) {
    kt::ComPtr<IClassFactory> factory;
    ASSERT_EQ(kt::detail::ServerGetClassObject(CLSID_Varenta, IID_IClassFactory, factory.ReceiveVoid()), S_OK);
    kt::ComPtr<IUnknown> outer = Create(CLSID_DBStructure);
    kt::ComPtr<IUnknown> made;
    // Any non-null outer unknown is refused with CLASS_E_NOAGGREGATION, here a DBStructure
    // control, and the out pointer stays null.
    EXPECT_EQ(factory->CreateInstance(outer.Get(), IID_IUnknown, made.ReceiveVoid()), CLASS_E_NOAGGREGATION);
    EXPECT_FALSE(made);
    kt::ComPtr<IClassFactory> unknown;
    // The library id is not a class, so asking for a factory with it gives
    // CLASS_E_CLASSNOTAVAILABLE.
    EXPECT_EQ(kt::detail::ServerGetClassObject(LIBID_varentax, IID_IClassFactory, unknown.ReceiveVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
}

TEST(VarentaxFactories, EveryControlSharesOneTypeLibrary) {
    kt::ComPtr<IDispatch> a = Create(CLSID_Varenta).As<IDispatch>(IID_IDispatch);
    kt::ComPtr<IDispatch> b = Create(CLSID_IBSQLExec).As<IDispatch>(IID_IDispatch);
    kt::ComPtr<ITypeInfo> ia, ib;
    ASSERT_EQ(a->GetTypeInfo(0, 0, ia.Receive()), S_OK);
    ASSERT_EQ(b->GetTypeInfo(0, 0, ib.Receive()), S_OK);
    kt::ComPtr<ITypeLib> la, lb;
    UINT index = 0;
    ASSERT_EQ(ia->GetContainingTypeLib(la.Receive(), &index), S_OK);
    ASSERT_EQ(ib->GetContainingTypeLib(lb.Receive(), &index), S_OK);
    // The type infos of two different controls lead to the same ITypeLib object.
    EXPECT_EQ(la.Get(), lb.Get());
}

TEST(VarentaxSafety, SafeForScriptingAndInitialisingOnWhatItAnswers) {
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.Coclass);
        kt::ComPtr<IObjectSafety> safety = Create(k.Clsid).As<IObjectSafety>(IID_IObjectSafety);
        ASSERT_TRUE(safety);
        // For IDispatch, the default interface and IPersistPropertyBag, both the supported and the
        // enabled options must be 3.
        for (const IID& iid : {IID_IDispatch, k.Default, IID_IPersistPropertyBag}) {
            DWORD supported = 0, enabled = 0;
            EXPECT_EQ(safety->GetInterfaceSafetyOptions(iid, &supported, &enabled), S_OK);
            EXPECT_EQ(supported, 3u);
            EXPECT_EQ(enabled, 3u);
        }
        // Both outputs start at 7 so that the test can see a refused interface zero them.
        DWORD supported = 7, enabled = 7;
        EXPECT_EQ(safety->GetInterfaceSafetyOptions(IID_IOleObject, &supported, &enabled), E_NOINTERFACE);
        EXPECT_EQ(supported, 0u);
        EXPECT_EQ(enabled, 0u);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The design-time window

TEST(VarentaxWindow, ShowsItsPictureAtThePicturesSize) {
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.Coclass);
        kt::ComPtr<IUnknown> control = Create(k.Clsid);
        auto* window = dynamic_cast<vx::TktCustomControl*>(Object(control.Get())->Window());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->BitmapID(), k.Bitmap);
        // The window starts at 24 by 24. SetBounds moves it but keeps that size, so asking for 500
        // by 500 at (10,20) leaves 24 by 24 at (10,20).
        EXPECT_EQ(window->Width(), 24);
        EXPECT_EQ(window->Height(), 24);
        window->SetBounds(10, 20, 500, 500);
        EXPECT_EQ(window->Left(), 10);
        EXPECT_EQ(window->Top(), 20);
        EXPECT_EQ(window->Width(), 24);
        EXPECT_EQ(window->Height(), 24);

        kt::TBitmap picture;
        picture.LoadFromResource(k.Bitmap);
        // The canvas is filled with a distinct background first. Pixels in the picture's
        // transparent colour must then show the background, and every other pixel must show the
        // picture's own colour.
        const kt::TColor background = 0xFF123456;
        window->Canvas().Fill(background);
        window->Paint();
        int opaque = 0, transparent = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                const kt::TColor p = picture.Pixel(x, y);
                if (p == picture.TransparentColor()) {
                    ++transparent;
                    EXPECT_EQ(window->Canvas().Pixel(x, y), background) << x << "," << y;
                } else {
                    ++opaque;
                    EXPECT_EQ(window->Canvas().Pixel(x, y), p) << x << "," << y;
                }
            }
        // Requiring both counts above zero makes sure the picture really has transparent and
        // opaque parts, so neither branch of the check is empty.
        EXPECT_GT(opaque, 0);
        EXPECT_GT(transparent, 0);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Persistence

TEST(VarentaxStream, SavesOnlyWhatDiffersFromTheDefaultsAndNoLink) {
    kt::ComPtr<IUnknown> control = Create(CLSID_Varenta);
    auto* tool = EngineOf<varenta::TVarenta>(control.Get());
    ASSERT_NE(tool, nullptr);
    varenta::TDBStructure master(nullptr);
    // A master link is set so the test can show that links are not written: "DBStructure" must not
    // appear in the saved bytes.
    tool->SetDBStructureMaster(&master);
    tool->CompareObjects = varenta::TCmpObjSetType{varenta::coDomain, varenta::coForeignKey};
    tool->SetShowFullLog(false);
    tool->IBServerOptions().SetSQLServerVersion(varenta::st_FireBird_2x);
    tool->IBServerOptions().SQLDialect = 1;
    const std::string saved = Saved(control.Get());
    EXPECT_EQ(vtest::CompareGolden(std::string(KT_GOLDEN_DIR) + "/varenta-control.stream", saved), "");
    // The stream opens with the four-byte signature followed by the class name as a short string,
    // which is 9 bytes for TVarenta. It ends in two zero bytes.
    EXPECT_EQ(saved.substr(0, 4), "TPF0");
    EXPECT_EQ(saved.substr(4, 9), Str("TVarenta"));
    EXPECT_EQ(saved.substr(saved.size() - 2), std::string(2, '\0'));
    EXPECT_EQ(saved.find("DBStructure"), std::string::npos);
    EXPECT_EQ(Saved(control.Get()), saved) << "two saves give the same bytes";

    kt::ComPtr<IUnknown> other = Create(CLSID_Varenta);
    auto* loaded = EngineOf<varenta::TVarenta>(other.Get());
    varenta::TDBStructure target(nullptr);
    // A target link is set before the load, so the test can see that the load keeps it and leaves
    // the master unset.
    loaded->SetDBStructureTarget(&target);
    ASSERT_EQ(Load(other.Get(), saved), S_OK);
    EXPECT_EQ(loaded->CompareObjects, (varenta::TCmpObjSetType{varenta::coDomain, varenta::coForeignKey}));
    EXPECT_FALSE(loaded->ShowFullLog());
    EXPECT_EQ(loaded->IBServerOptions().SQLServerVersion(), varenta::st_FireBird_2x);
    EXPECT_EQ(loaded->IBServerOptions().SQLDialect, 1);
    // Values never changed on the first control come back at their defaults: dbAbstract, KeepLines
    // true and GenerateCOMMIT false.
    EXPECT_EQ(loaded->DatabaseType, varenta::dbAbstract);
    EXPECT_TRUE(loaded->KeepLines);
    EXPECT_FALSE(loaded->GenerateCOMMIT);
    EXPECT_EQ(loaded->DBStructureMaster(), nullptr);
    EXPECT_EQ(loaded->DBStructureTarget(), &target) << "a load leaves the links alone";

    // InitNew after a load changes nothing; GetSizeMax covers a save.
    kt::ComPtr<IPersistStreamInit> persist = other.As<IPersistStreamInit>(IID_IPersistStreamInit);
    // InitNew called after a load must leave the loaded values, so SQLDialect stays 1.
    EXPECT_EQ(persist->InitNew(), S_OK);
    EXPECT_EQ(loaded->IBServerOptions().SQLDialect, 1);
    ULARGE_INTEGER size{};
    ASSERT_EQ(persist->GetSizeMax(&size), S_OK);
    // GetSizeMax must be at least the size of a real save.
    EXPECT_GE(size, saved.size());
    // The links are cleared because the local TDBStructure objects are destroyed before the
    // controls declared ahead of them. This way no engine is left pointing at them.
    tool->SetDBStructureMaster(nullptr);
    loaded->SetDBStructureTarget(nullptr);
}

TEST(VarentaxStream, FreshControlsSaveTheHeaderAloneAndOneValueRoundTrips) {
    struct Row {
        const char* Coclass;
        std::function<void(plat::TComponent*)> Set;
        std::function<bool(plat::TComponent*)> Check;
    };
    // The three script extracts share one setter and one check, both on ScriptFileName of their
    // common base.
    auto script = [](plat::TComponent* e) { dynamic_cast<varenta::TCustomExtract*>(e)->ScriptFileName = "o'neil.sql"; };
    auto scriptSet = [](plat::TComponent* e) {
        return dynamic_cast<varenta::TCustomExtract*>(e)->ScriptFileName == "o'neil.sql";
    };
    const Row rows[] = {
        {"Varenta", [](plat::TComponent* e) { dynamic_cast<varenta::TVarenta*>(e)->GenerateCOMMIT = true; },
         [](plat::TComponent* e) { return dynamic_cast<varenta::TVarenta*>(e)->GenerateCOMMIT; }},
        {"DBStructure", nullptr, nullptr},
        {"IBDBExtract", [](plat::TComponent* e) { dynamic_cast<varenta::TIBDBExtract*>(e)->ShowFullLog = true; },
         [](plat::TComponent* e) { return dynamic_cast<varenta::TIBDBExtract*>(e)->ShowFullLog; }},
        {"IBScriptExtract", script, scriptSet},
        {"SAWScriptExtract", script, scriptSet},
        {"MySQLScriptExtract", script, scriptSet},
        {"IBSQLExec",
         [](plat::TComponent* e) {
             auto* x = dynamic_cast<varenta::TIBSQLExec*>(e);
             x->BreakOnError = true;
             x->AutoDDL = false;
             x->DbCharSet = "UTF8";
         },
         [](plat::TComponent* e) {
             auto* x = dynamic_cast<varenta::TIBSQLExec*>(e);
             return x->BreakOnError && !x->AutoDDL && x->DbCharSet == "UTF8";
         }},
    };
    for (const Row& r : rows) {
        const Kind& k = KindOf(r.Coclass);
        SCOPED_TRACE(k.Coclass);
        kt::ComPtr<IUnknown> control = Create(k.Clsid);
        // A fresh control saves the header alone, whatever its kind.
        EXPECT_EQ(Saved(control.Get()), Empty(k.Engine));
        if (!r.Set) continue;
        r.Set(Object(control.Get())->GetEngine());
        const std::string saved = Saved(control.Get());
        // One changed value must make the save differ from the header alone.
        EXPECT_NE(saved, Empty(k.Engine));
        kt::ComPtr<IUnknown> other = Create(k.Clsid);
        ASSERT_EQ(Load(other.Get(), saved), S_OK);
        EXPECT_TRUE(r.Check(Object(other.Get())->GetEngine()));
        // The reloaded control must save the same bytes again.
        EXPECT_EQ(Saved(other.Get()), saved);
    }
}

TEST(VarentaxStream, ReadsAndWritesFromTheStreamsPositionNoFurtherThanTheComponent) {
    kt::ComPtr<IUnknown> control = Create(CLSID_IBSQLExec);
    // Sets a value so the save holds more than the header.
    EngineOf<varenta::TIBSQLExec>(control.Get())->DbCharSet = "WIN1251";
    // Ten bytes come before the component. The save starts at offset 10 and must leave them in
    // place.
    kt::ComPtr<IStream> stream = StreamOf("0123456789");
    LARGE_INTEGER ten{};
    ten = 10;
    ASSERT_EQ(stream->Seek(ten, STREAM_SEEK_SET, nullptr), S_OK);
    kt::ComPtr<IPersistStreamInit> persist = control.As<IPersistStreamInit>(IID_IPersistStreamInit);
    ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    // The position after the save is recorded. "tail" is then written after it, so a load that
    // read past the component would end somewhere else.
    stream->Seek(zero, STREAM_SEEK_CUR, &end);
    ULONG written = 0;
    stream->Write("tail", 4, &written);

    kt::ComPtr<IUnknown> other = Create(CLSID_IBSQLExec);
    ASSERT_EQ(stream->Seek(ten, STREAM_SEEK_SET, nullptr), S_OK);
    // The load starts at offset 10. It must read the component and stop at its end, before "tail".
    ASSERT_EQ(other.As<IPersistStreamInit>(IID_IPersistStreamInit)->Load(stream.Get()), S_OK);
    EXPECT_EQ(EngineOf<varenta::TIBSQLExec>(other.Get())->DbCharSet, "WIN1251");
    ULARGE_INTEGER at{};
    stream->Seek(zero, STREAM_SEEK_CUR, &at);
    EXPECT_EQ(at, end) << "the position is just past the component";
}

TEST(VarentaxStream, TheStoredClassNameIsNotChecked) {
    kt::ComPtr<IUnknown> script = Create(CLSID_IBScriptExtract);
    EngineOf<varenta::TIBScriptExtract>(script.Get())->ScriptFileName = "/tmp/schema \"v2\".sql";
    kt::ComPtr<IUnknown> live = Create(CLSID_IBDBExtract);
    // An IBScriptExtract save loads into an IBDBExtract control. The stored class name is not
    // compared, and ScriptFileName, a property of both engines, comes across.
    ASSERT_EQ(Load(live.Get(), Saved(script.Get())), S_OK);
    EXPECT_EQ(EngineOf<varenta::TIBDBExtract>(live.Get())->ScriptFileName, "/tmp/schema \"v2\".sql");
}

TEST(VarentaxStream, BadStreamsFailWithTheReaderMessageAndKeepWhatWasRead) {
    // The header for TIBSQLExec is 16 bytes. breakOn, BreakOnError with the value byte read back
    // as true below, adds 14 more. Str("DbCharSet") adds 10, so cutting at 40 ends right after
    // that name, before its value.
    const std::string head = "TPF0" + Str("TIBSQLExec") + Str("");
    const std::string breakOn = Str("BreakOnError") + "\x09";
    // A complete stream that sets DbCharSet to UTF8; each case loads it afterwards.
    const std::string good = head + Str("DbCharSet") + "\x06" + Str("UTF8") + std::string(2, '\0');
    struct Row {
        const char* Case;
        std::string Stream;
        const char* Message;
    };
    const Row rows[] = {
        {"wrong signature", "TPF1" + good.substr(4), "Invalid stream format"},
        {"cut short", (head + breakOn + Str("DbCharSet") + "\x06" + Str("UTF8")).substr(0, 40), "Stream read error"},
        {"unknown property", head + breakOn + Str("Foo") + "\x09" + std::string(2, '\0'),
         "Property Foo does not exist"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Case);
        kt::ComPtr<IUnknown> control = Create(CLSID_IBSQLExec);
        auto* exec = EngineOf<varenta::TIBSQLExec>(control.Get());
        // Every bad stream gives E_UNEXPECTED, with the reader's message left in the error info.
        EXPECT_EQ(Load(control.Get(), r.Stream), E_UNEXPECTED);
        EXPECT_EQ(ErrorText(), r.Message);
        // Where BreakOnError came before the fault, its value stays set: what was read before the
        // error is kept.
        if (r.Stream.find("BreakOnError") != std::string::npos) {
            EXPECT_TRUE(exec->BreakOnError) << "read before";
        }
        // The control stays usable.
        EXPECT_EQ(Load(control.Get(), good), S_OK);
        EXPECT_EQ(exec->DbCharSet, "UTF8");
    }
    kt::ComPtr<IUnknown> control = Create(CLSID_IBSQLExec);
    // A null stream is refused with E_POINTER.
    EXPECT_EQ(control.As<IPersistStreamInit>(IID_IPersistStreamInit)->Load(nullptr), E_POINTER);
}

// ---------------------------------------------------------------------------------------------------------------
// Property bags

TEST(VarentaxBag, NamesComeFromTheDefaultInterfacesReadWritePlainProperties) {
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.Coclass);
        kt::ComPtr<IDispatch> control = Create(k.Clsid).As<IDispatch>(IID_IDispatch);
        kt::ComPtr<ITypeInfo> info;
        ASSERT_EQ(control->GetTypeInfo(0, 0, info.Receive()), S_OK);
        std::vector<std::string> names;
        // The names come from the default interface's type info, in order, and are compared with
        // the row's Bag.
        for (const kt::TBagProperty& p : kt::BagPropertyList(info.Get())) {
            names.push_back(p.Name);
        }
        EXPECT_EQ(names, k.Bag);
    }
}

} // namespace
