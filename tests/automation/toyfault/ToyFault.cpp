// The fault server: one class works and its members store their result before they fail (the guards must free
// it), two fail while they are made (in the constructor, in Initialize).
#include <memory>
#include <stdexcept>
#include <string>

#include "kt/framework.h"
#include "platform/hostui.h"
#include "toyfault_server.h"

namespace {

class TFaulty : public kt::TComObject, public toyfault::IFaultyImpl {
public:
    TFaulty() : kt::TComObject(toyfault::IID_IFaulty) {}

    kt::TComObject& ComObject() override { return *this; }
    using kt::TComObject::AddRef;
    using kt::TComObject::QueryInterface;
    using kt::TComObject::Release;

    // Slots written by hand, as the generated ones are, but failing after the result is stored.
    HRESULT Text(BSTR* Result) override {
        return kt::SafeCall(*this, toyfault::IID_IFaulty, [&] {
            kt::Out<BSTR> out(Result);
            *out = kt::ToBstr("stored, then lost");
            throw plat::Exception("Text failed after storing");
        });
    }
    HRESULT Item(toyfault::IFaulty** Result) override {
        return kt::SafeCall(*this, toyfault::IID_IFaulty, [&] {
            kt::Out<toyfault::IFaulty*> out(Result);
            kt::ComPtr<toyfault::IFaulty> item(new TFaulty());
            *out = item.Detach();
            throw kt::EOleError(E_FAIL, "Item failed after storing");
        });
    }
    HRESULT Value(VARIANT* Result) override {
        return kt::SafeCall(*this, toyfault::IID_IFaulty, [&] {
            kt::Out<VARIANT> out(Result);
            *out = kt::OleVariant::Text("a string in a VARIANT").Detach();
            throw std::runtime_error("Value failed after storing");
        });
    }

protected:
    void* GetInterface(REFIID Iid) override {
        if (void* p = FindInterface(Iid)) return p;
        return kt::TComObject::GetInterface(Iid);
    }
    // The server's own message box: its copy of the platform, which the framework sends to the host's hooks.
    void DoSay(std::string Message) override { plat::ShowMessageBox(Message); }
};

class TFailsInConstructor final : public TFaulty {
public:
    TFailsInConstructor() { throw plat::Exception("The constructor refused: 'quoted' \"twice\""); }
};

class TFailsInInitialize final : public TFaulty {
public:
    void Initialize() override { throw std::runtime_error("Initialize refused"); }
};

// Calls one of its own slots while it is made: the call holds and releases the object, which must survive it.
class TCallsInInitialize final : public TFaulty {
public:
    void Initialize() override {
        BSTR text = nullptr;
        Text(&text);
    }
};

template <class T> kt::TFactoryRegistration Register(const CLSID& Clsid, const char* Coclass) {
    return kt::TFactoryRegistration(
        [Clsid, Coclass] { return std::make_unique<kt::TComObjectFactory>(Clsid, Coclass, [] { return new T(); }); });
}

const kt::TFactoryRegistration FaultyFactory = Register<TFaulty>(toyfault::CLSID_Faulty, "Faulty");
const kt::TFactoryRegistration ConstructorFactory =
    Register<TFailsInConstructor>(toyfault::CLSID_FailsInConstructor, "FailsInConstructor");
const kt::TFactoryRegistration InitializeFactory =
    Register<TFailsInInitialize>(toyfault::CLSID_FailsInInitialize, "FailsInInitialize");
const kt::TFactoryRegistration CallsFactory =
    Register<TCallsInInitialize>(toyfault::CLSID_CallsInInitialize, "CallsInInitialize");

} // namespace

KT_SERVER_EXPORTS()
