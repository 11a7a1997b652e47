// What the wrapper tests share: engines read from small scripts as a host's controls would link them, calls by
// name through IDispatch, calls through the function table by the generated tables, and values as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/compare/Varenta.h"
#include "engine/model/DBStructure.h"
#include "engine/model/Objs.h"
#include "kt/ComPtr.h"
#include "kt/OleText.h"
#include "kt/OleVariant.h"
#include "ktcom/ktcom.h"
#include "ktcom/typeinfo.h"
#include "parsers/ScriptExtract.h"
#include "platform/text.h"
#include "tests/support/TempDir.h"
#include "varentax.h"

extern "C" const ktTypeLibDesc ktTypeLibrary;

namespace wtest {

// A comparison tool with a master and a target structure, each filled by its own script reader.
struct Rig {
    vtest::TempDir Dir{"varenta-wrappers-"};
    varenta::TVarenta Tool{nullptr};
    varenta::TDBStructure Master{nullptr};
    varenta::TDBStructure Target{nullptr};
    varenta::TIBScriptExtract MasterReader{nullptr};
    varenta::TIBScriptExtract TargetReader{nullptr};
    std::vector<std::string> Errors;

    Rig() {
        MasterReader.SetDBStructure(&Master);
        TargetReader.SetDBStructure(&Target);
        Tool.SetDBStructureMaster(&Master);
        Tool.SetDBStructureTarget(&Target);
        Tool.IBServerOptions().SetSQLServerVersion(varenta::st_FireBird_3x);
        Tool.OnErrorMessage = varenta::TErrorMessageEvent::Function(
            [this](plat::TObject*, const std::string& Text) { Errors.push_back(Text); });
    }
    ~Rig() {
        Tool.SetDBStructureMaster(nullptr);
        Tool.SetDBStructureTarget(nullptr);
        MasterReader.SetDBStructure(nullptr);
        TargetReader.SetDBStructure(nullptr);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    varenta::TObjs& M() { return *dynamic_cast<varenta::TObjs*>(Master.Obj()); }
    varenta::TObjs& T() { return *dynamic_cast<varenta::TObjs*>(Target.Obj()); }

    bool Read(varenta::TIBScriptExtract& Reader, const std::string& Text, const std::string& Name) {
        const std::string path = Dir.path() + "/" + Name;
        std::ofstream(path, std::ios::binary) << Text;
        Reader.ScriptFileName = path;
        return Reader.ExtractDatabase();
    }
    bool ReadMaster(const std::string& Text) { return Read(MasterReader, Text, "master.sql"); }
    bool ReadTarget(const std::string& Text) { return Read(TargetReader, Text, "target.sql"); }
};

// A master script with one object of every kind a lookup finds; names a host meets (words Firebird 3 does not
// reserve, quotes).
inline const char* MasterScript() {
    return "SET SQL DIALECT 3;\n"
           "SET NAMES UTF8;\n"
           "CREATE DOMAIN D1 AS INTEGER;\n"
           "CREATE TABLE T1 (ID INTEGER NOT NULL, \"TYPE\" VARCHAR(10), \"KEY\" D1, CONSTRAINT PK_T1 PRIMARY KEY "
           "(ID),\n"
           "  CONSTRAINT UQ_T1 UNIQUE (\"TYPE\"));\n"
           "CREATE TABLE T2 (ID INTEGER, CONSTRAINT FK_T2 FOREIGN KEY (ID) REFERENCES T1 (ID),\n"
           "  CONSTRAINT CK_T2 CHECK (ID > 0));\n"
           "CREATE ROLE R1;\n"
           "GRANT SELECT ON T1 TO R1;\n"
           "CREATE VIEW V1 (ID) AS SELECT ID FROM T1;\n"
           "CREATE GENERATOR G1;\n"
           "CREATE EXCEPTION E1 'it''s \"wrong\"';\n"
           "CREATE INDEX I1 ON T1 (\"TYPE\");\n"
           "DECLARE EXTERNAL FUNCTION F1 INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT 'f1' MODULE_NAME 'm1';\n"
           "SET TERM ^ ;\n"
           "CREATE PROCEDURE P1 AS BEGIN EXIT; END ^\n"
           "CREATE TRIGGER TR1 FOR T1 BEFORE INSERT AS BEGIN NEW.ID = 1; END ^\n"
           "SET TERM ; ^\n";
}

inline std::u16string Wide(const std::string& Text) {
    return plat::UTF8Decode(Text);
}

// A BSTR argument for the length of a call.
class Bs {
public:
    explicit Bs(const std::string& Text) : value_(kt::ToBstr(Text)) {}
    ~Bs() { ktSysFreeString(value_); }
    Bs(const Bs&) = delete;
    Bs& operator=(const Bs&) = delete;
    operator BSTR() const { return value_; }

private:
    BSTR value_;
};

// The outcome of one call: its HRESULT, its result and the text of its error.
struct Outcome {
    HRESULT Hr = S_OK;
    kt::OleVariant Result;
    std::string Error;
};

inline std::string TakeErrorText() {
    IErrorInfo* info = nullptr;
    if (ktGetErrorInfo(0, &info) != S_OK || !info) return {};
    BSTR text = nullptr;
    info->GetDescription(&text);
    std::string result = kt::FromBstr(text);
    ktSysFreeString(text);
    info->Release();
    return result;
}

inline DISPID DispIdOf(IDispatch* Object, const std::string& Name) {
    std::u16string name = Wide(Name);
    LPOLESTR names[] = {name.data()};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(Object->GetIDsOfNames(IID_NULL, names, 1, 0x409, &id), S_OK) << Name;
    return id;
}

// Object's member Name called by name through IDispatch (Flags DISPATCH_...); Args in declared order.
inline Outcome InvokeByName(IUnknown* Object, const std::string& Name, WORD Flags,
                            std::vector<kt::OleVariant> Args = {}) {
    Outcome out;
    kt::ComPtr<IDispatch> dispatch;
    Object->QueryInterface(IID_IDispatch, dispatch.ReceiveVoid());
    const DISPID id = DispIdOf(dispatch.Get(), Name);
    std::vector<VARIANT> reversed;
    for (auto it = Args.rbegin(); it != Args.rend(); ++it) reversed.push_back(it->Get());
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), Flags == DISPATCH_PROPERTYPUT ? &put : nullptr,
                      static_cast<UINT>(reversed.size()), Flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    EXCEPINFO excep{};
    UINT argErr = 0;
    VARIANT result;
    ktVariantInit(&result);
    out.Hr = dispatch->Invoke(id, IID_NULL, 0x409, Flags, &params, &result, &excep, &argErr);
    out.Result = kt::OleVariant(result);
    ktVariantClear(&result);
    if (out.Hr == DISP_E_EXCEPTION) {
        out.Hr = excep.scode;
        out.Error = kt::FromBstr(excep.bstrDescription);
    }
    ktSysFreeString(excep.bstrSource);
    ktSysFreeString(excep.bstrDescription);
    ktSysFreeString(excep.bstrHelpFile);
    TakeErrorText();
    return out;
}

inline Outcome Get(IUnknown* Object, const std::string& Name) {
    return InvokeByName(Object, Name, DISPATCH_PROPERTYGET);
}
inline Outcome Put(IUnknown* Object, const std::string& Name, kt::OleVariant Value) {
    return InvokeByName(Object, Name, DISPATCH_PROPERTYPUT, {std::move(Value)});
}
inline Outcome Call(IUnknown* Object, const std::string& Name, std::vector<kt::OleVariant> Args = {}) {
    return InvokeByName(Object, Name, DISPATCH_METHOD, std::move(Args));
}

// A member of the generated records called by name with plain arguments: Text for every BSTR, 0 for the others.
inline Outcome InvokePlain(IUnknown* Object, const ktMemberDesc& Member, const std::string& Text) {
    std::vector<kt::OleVariant> args;
    for (std::int32_t i = 0; i < Member.ParamCount; ++i)
        args.push_back(Member.Params[i].Type == VT_BSTR ? kt::OleVariant::Text(Text) : kt::OleVariant::I4(0));
    const WORD flags = Member.Kind == INVOKE_FUNC          ? DISPATCH_METHOD
                       : Member.Kind == INVOKE_PROPERTYGET ? DISPATCH_PROPERTYGET
                                                           : DISPATCH_PROPERTYPUT;
    return InvokeByName(Object, Member.Name, flags, std::move(args));
}

// The generated records.
inline const ktTypeDesc& TypeNamed(const std::string& Name) {
    for (std::int32_t i = 0; i < ktTypeLibrary.TypeCount; ++i)
        if (Name == ktTypeLibrary.Types[i].Name) return ktTypeLibrary.Types[i];
    ADD_FAILURE() << "no type " << Name;
    return ktTypeLibrary.Types[0];
}

// The members of an interface with its bases' first (IDispatch's excluded).
inline std::vector<const ktMemberDesc*> MembersOf(const ktTypeDesc& Type) {
    std::vector<const ktMemberDesc*> members;
    if (Type.Base && std::string(Type.Base->Name) != "IDispatch") members = MembersOf(*Type.Base);
    for (std::int32_t i = 0; i < Type.MemberCount; ++i) members.push_back(&Type.Members[i]);
    return members;
}

inline const ktMemberDesc* MemberOf(const ktTypeDesc& Type, const std::string& Name, INVOKEKIND Kind) {
    for (const ktMemberDesc* m : MembersOf(Type))
        if (Name == m->Name && m->Kind == Kind) return m;
    return nullptr;
}

// An interface value as text: a snapshot by its lines, a schema object by its name, a collection by its
// database name; "null" for none.
inline std::string InterfaceText(IUnknown* Value) {
    if (!Value) return "null";
    kt::ComPtr<IUnknown> holder(Value);
    if (auto strings = holder.As<varentax::IktReadonlyStrings>(varentax::IID_IktReadonlyStrings)) {
        BSTR text = nullptr;
        strings->get_Text(&text);
        std::string result = "strings:" + kt::FromBstr(text);
        ktSysFreeString(text);
        return result;
    }
    if (auto obj = holder.As<varentax::IDbObj>(varentax::IID_IDbObj)) {
        BSTR text = nullptr;
        obj->get_ObjName(&text);
        std::string result = "obj:" + kt::FromBstr(text);
        ktSysFreeString(text);
        return result;
    }
    if (auto objs = holder.As<varentax::ICustomObjs>(varentax::IID_ICustomObjs)) {
        BSTR text = nullptr;
        objs->get_DatabaseName(&text);
        std::string result = "objs:" + kt::FromBstr(text);
        ktSysFreeString(text);
        return result;
    }
    return "other";
}

// A VARIANT as text: "i:<n>", "b:true"/"b:false" (any other VARIANT_BOOL "b:<n>"), "s:<text>", an interface by
// InterfaceText, "empty".
inline std::string VariantText(const VARIANT& V) {
    switch (V.vt) {
    case VT_I4:
        return "i:" + std::to_string(V.lVal);
    case VT_BOOL:
        return V.boolVal == VARIANT_TRUE    ? "b:true"
               : V.boolVal == VARIANT_FALSE ? "b:false"
                                            : "b:" + std::to_string(V.boolVal);
    case VT_BSTR:
        return "s:" + kt::FromBstr(V.bstrVal);
    case VT_DISPATCH:
        return InterfaceText(V.pdispVal);
    case VT_UNKNOWN:
        return InterfaceText(V.punkVal);
    case VT_EMPTY:
        return "empty";
    default:
        return "vt:" + std::to_string(V.vt);
    }
}

// A property read through its function-table slot (by the generated thunk), as VariantText gives it.
inline std::string ReadBySlot(void* Itf, const ktMemberDesc& Member, HRESULT* Hr = nullptr) {
    ktArg args[1];
    HRESULT hr = E_FAIL;
    std::string text;
    switch (Member.Result->Type) {
    case VT_I4: {
        std::int32_t value = -12345;
        args[0].Out = &value;
        hr = Member.Thunk(Itf, args);
        text = "i:" + std::to_string(value);
        break;
    }
    case VT_BOOL: {
        VARIANT_BOOL value = 7;
        args[0].Out = &value;
        hr = Member.Thunk(Itf, args);
        text = value == VARIANT_TRUE ? "b:true" : value == VARIANT_FALSE ? "b:false" : "b:" + std::to_string(value);
        break;
    }
    case VT_BSTR: {
        BSTR value = nullptr;
        args[0].Out = &value;
        hr = Member.Thunk(Itf, args);
        text = "s:" + kt::FromBstr(value);
        ktSysFreeString(value);
        break;
    }
    case VT_DISPATCH: {
        IUnknown* value = nullptr;
        args[0].Out = &value;
        hr = Member.Thunk(Itf, args);
        text = InterfaceText(value);
        if (value) value->Release();
        break;
    }
    default:
        ADD_FAILURE() << Member.Name << ": a type the test does not read";
    }
    if (Hr) {
        *Hr = hr;
    } else {
        EXPECT_EQ(hr, S_OK) << Member.Name << ": " << TakeErrorText();
    }
    TakeErrorText();
    return text;
}

// A property written through its function-table slot; the HRESULT.
inline HRESULT WriteBySlot(void* Itf, const ktMemberDesc& Member, const VARIANT& Value) {
    ktArg args[1];
    switch (Member.Params[0].Type) {
    case VT_I4:
        args[0].I4 = Value.lVal;
        break;
    case VT_BOOL:
        args[0].Bool = Value.boolVal;
        break;
    case VT_BSTR:
        args[0].Bstr = Value.bstrVal;
        break;
    default:
        ADD_FAILURE() << Member.Name << ": a type the test does not write";
    }
    return Member.Thunk(Itf, args);
}

// The pointer of Object's interface Iid, for its thunks (the caller's reference keeps it).
inline void* Face(IUnknown* Object, REFIID Iid) {
    void* p = nullptr;
    if (Object->QueryInterface(Iid, &p) == S_OK) static_cast<IUnknown*>(p)->Release();
    return p;
}

} // namespace wtest
