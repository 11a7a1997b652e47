// What the in-process tests of the control library share: controls made through their factories, calls through
// IDispatch by name, the pending error text, a sink that records events in order, and small script fixtures.
#pragma once

#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "ObjectInstance.h"
#include "kt/ComPtr.h"
#include "kt/ComServer.h"
#include "kt/Events.h"
#include "kt/OleText.h"
#include "kt/OleVariant.h"
#include "ktcom/ktcom.h"
#include "varentax.h"

namespace vxtest {

// Where Create finds the factories: the classes linked into the test, or (a host-view test, which defines
// VXTEST_HOST and links no server code) the module a host loads, set by the test.
#ifndef VXTEST_HOST
inline HRESULT InProcess(REFCLSID Clsid, REFIID Iid, void** Out) {
    return kt::detail::ServerGetClassObject(Clsid, Iid, Out);
}
inline HRESULT (*ClassObjectSource)(REFCLSID, REFIID, void**) = InProcess;
#else
inline HRESULT (*ClassObjectSource)(REFCLSID, REFIID, void**) = nullptr;
#ifdef KT_VARENTAX
// The built libvarentax.so's class objects, loaded through the runtime as a host loads them.
inline HRESULT FromLibrary(REFCLSID Clsid, REFIID Iid, void** Out) {
    return ktGetClassObjectFromFile(KT_VARENTAX, Clsid, Iid, Out);
}
#endif
#endif

// A new control through its factory, asking for Iid.
template <class I> kt::ComPtr<I> Create(const CLSID& Clsid, REFIID Iid) {
    kt::ComPtr<IClassFactory> factory;
    kt::ComPtr<I> control;
    if (ClassObjectSource(Clsid, IID_IClassFactory, factory.ReceiveVoid()) != S_OK) return control;
    factory->CreateInstance(nullptr, Iid, control.ReceiveVoid());
    return control;
}

// The thread's pending error text, taken ("" when none).
inline std::string ErrorText() {
    return kt::TakeErrorInfoText();
}

// The engine behind a control or wrapper, as T (null when it is none).
template <class T> T* EngineOf(IUnknown* Object) {
    kt::ComPtr<vx::IktObjectInstance> instance;
    if (!Object || Object->QueryInterface(vx::IID_IktObjectInstance, instance.ReceiveVoid()) != S_OK) return nullptr;
    plat::TObject* engine = nullptr;
    if (instance->GetObjectInstance(&engine) != S_OK) return nullptr;
    return dynamic_cast<T*>(engine);
}

// A BSTR owned for one call.
class Bstr {
public:
    explicit Bstr(std::string_view Text) : b_(kt::ToBstr(Text)) {}
    ~Bstr() { ktSysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return b_; }

private:
    BSTR b_;
};

inline std::string Take(BSTR& Value) {
    std::string s = kt::FromBstr(Value);
    ktSysFreeString(Value);
    Value = nullptr;
    return s;
}

// A snapshot's lines (its Text joins them with CR LF); none for an empty list or a failed call.
inline std::vector<std::string> Lines(varentax::IktReadonlyStrings* List) {
    std::vector<std::string> lines;
    BSTR text = nullptr;
    if (!List || List->get_Text(&text) != S_OK) return lines;
    const std::string all = Take(text);
    if (all.empty()) return lines;
    for (std::size_t at = 0;;) {
        const std::size_t end = all.find("\r\n", at);
        lines.push_back(all.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 2;
    }
    return lines;
}

inline DISPID IdOf(IDispatch* Object, const std::string& Name) {
    std::u16string name(Name.begin(), Name.end());
    LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
    DISPID id = DISPID_UNKNOWN;
    Object->GetIDsOfNames(IID_NULL, names, 1, 0x409, &id);
    return id;
}

// Invoke by DISPID with the arguments in declared order.
inline HRESULT InvokeId(IDispatch* Object, DISPID Id, WORD Flags, std::vector<kt::OleVariant> Args,
                        kt::OleVariant* Result = nullptr) {
    std::vector<VARIANT> reversed;
    for (auto it = Args.rbegin(); it != Args.rend(); ++it) reversed.push_back(it->Get());
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    DISPID put = DISPID_PROPERTYPUT;
    if (Flags == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
    }
    kt::OleVariant ignored;
    return Object->Invoke(Id, IID_NULL, 0x409, Flags, &params, Result ? &Result->Get() : &ignored.Get(), nullptr,
                          nullptr);
}

// By name: a property read, a property write, a method call.
inline HRESULT GetByName(IDispatch* Object, const std::string& Name, kt::OleVariant& Result) {
    Result.Clear();
    return InvokeId(Object, IdOf(Object, Name), DISPATCH_PROPERTYGET, {}, &Result);
}
inline HRESULT PutByName(IDispatch* Object, const std::string& Name, kt::OleVariant Value) {
    return InvokeId(Object, IdOf(Object, Name), DISPATCH_PROPERTYPUT, {std::move(Value)});
}
inline HRESULT CallByName(IDispatch* Object, const std::string& Name, std::vector<kt::OleVariant> Args,
                          kt::OleVariant* Result = nullptr) {
    return InvokeId(Object, IdOf(Object, Name), DISPATCH_METHOD, std::move(Args), Result);
}

// Records every event of one event set as "DISPID:arg|arg…" (texts as they are, numbers in decimal, an
// interface as "obj", a by-reference Boolean as "ref"); OnCall, when set, runs first.
class Recorder : public kt::TEventSink {
public:
    explicit Recorder(REFIID Events) : kt::TEventSink(Events) {
        for (DISPID id = 1; id <= 7; ++id) On(id, [this, id](const DISPPARAMS& p) { Record(id, p); });
    }
    ~Recorder() override { Disconnect(); }

    std::vector<std::string> Events;
    std::function<void(DISPID, const DISPPARAMS&)> OnCall;

    // The events of one DISPID, arguments only.
    std::vector<std::string> Of(DISPID Id) const {
        std::vector<std::string> out;
        const std::string prefix = std::to_string(Id) + ":";
        for (const std::string& e : Events)
            if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
        return out;
    }

private:
    void Record(DISPID Id, const DISPPARAMS& Params) {
        if (OnCall) OnCall(Id, Params);
        std::string line = std::to_string(Id) + ":";
        for (UINT i = 0; i < Params.cArgs; ++i) {
            const VARIANT& v = Params.rgvarg[Params.cArgs - 1 - i];
            if (i) line += "|";
            if (v.vt == VT_BSTR)
                line += kt::ArgBstr(Params, i);
            else if (v.vt == VT_I4)
                line += std::to_string(kt::ArgI4(Params, i));
            else if (v.vt == (VT_BYREF | VT_BOOL))
                line += "ref";
            else
                line += "obj";
        }
        Events.push_back(line);
    }
};

inline void WriteFile(const std::string& Path, const std::string& Text) {
    std::ofstream out(Path, std::ios::binary);
    out << Text;
}

inline std::string ReadFile(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A comparison wired as a host wires it: two structures, a script reader per side, a runner.
struct Wiring {
    kt::ComPtr<varentax::IVarentaControl> V;
    kt::ComPtr<varentax::IDBStructureControl> M, T;
    kt::ComPtr<varentax::IIBScriptExtractControl> EM, ET;
    kt::ComPtr<varentax::IIBSQLExecControl> X;

    Wiring() {
        using namespace varentax;
        V = Create<IVarentaControl>(CLSID_Varenta, IID_IVarentaControl);
        M = Create<IDBStructureControl>(CLSID_DBStructure, IID_IDBStructureControl);
        T = Create<IDBStructureControl>(CLSID_DBStructure, IID_IDBStructureControl);
        EM = Create<IIBScriptExtractControl>(CLSID_IBScriptExtract, IID_IIBScriptExtractControl);
        ET = Create<IIBScriptExtractControl>(CLSID_IBScriptExtract, IID_IIBScriptExtractControl);
        X = Create<IIBSQLExecControl>(CLSID_IBSQLExec, IID_IIBSQLExecControl);
    }
    // Links everything; the scripts given are set as the readers' files.
    void Link(const std::string& Master = {}, const std::string& Target = {}) {
        EM->put_DBStructure(M.Get());
        ET->put_DBStructure(T.Get());
        V->put_DBStructureMaster(M.Get());
        V->put_DBStructureTarget(T.Get());
        V->put_SQLExec(X.Get());
        if (!Master.empty()) EM->put_ScriptFileName(Bstr(Master));
        if (!Target.empty()) ET->put_ScriptFileName(Bstr(Target));
    }
    // Drops the wiring's own references.
    void Release() {
        V = nullptr;
        M = nullptr;
        T = nullptr;
        EM = nullptr;
        ET = nullptr;
        X = nullptr;
    }
    // Reads both sides and compares.
    void Compare() {
        EM->ExtractDatabase();
        ET->ExtractDatabase();
        V->CompareDatabases();
    }
};

} // namespace vxtest
