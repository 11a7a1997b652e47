// The toy server: every kind of member, parameter, event and persistence the runtime and the framework handle,
// with no engine behind it.
#include <memory>
#include <string>

#include "kt/ActiveXControl.h"
#include "kt/framework.h"
#include "platform/component.h"
#include "platform/hostui.h"
#include "toy_server.h"

namespace {

// What a stream save of the toy writes: a small component of an integer, a string and a Boolean.
class TToyState : public plat::TComponent {
public:
    TToyState() : plat::TComponent(nullptr) {}

    plat::Integer Count = 0;
    std::string Text;
    bool Flag = false;

    const plat::TPropList& PublishedProperties() const override {
        static const plat::TPropList props = plat::TPropList::Inherit(plat::TComponent::PublishedProperties())
                                                 .Int<TToyState>("Count", &TToyState::Count, &TToyState::Count, 0)
                                                 .Str<TToyState>("Text", &TToyState::Text, &TToyState::Text)
                                                 .Bool<TToyState>("Flag", &TToyState::Flag, &TToyState::Flag, false);
        return props;
    }
};

class TToyItem final : public kt::TAutoObject<toy::IToyItemImpl> {
public:
    TToyItem() : kt::TAutoObject<toy::IToyItemImpl>(toy::IID_IToyItem) {}

protected:
    std::int32_t GetTag() override { return tag_; }
    void SetTag(std::int32_t Value) override { tag_ = Value; }

private:
    std::int32_t tag_ = 0;
};

class TToy final : public kt::TActiveXControl, public toy::IToyImpl {
public:
    TToy() : kt::TActiveXControl(toy::CLSID_Toy, toy::IID_IToy, &toy::IID_IToyEvents) {}

    kt::TComObject& ComObject() override { return *this; }
    using kt::TActiveXControl::AddRef;
    using kt::TActiveXControl::QueryInterface;
    using kt::TActiveXControl::Release;

protected:
    void* GetInterface(REFIID Iid) override {
        if (void* p = FindInterface(Iid)) return p;
        return kt::TActiveXControl::GetInterface(Iid);
    }
    plat::TComponent* PersistedComponent() override { return &state_; }
    // Version shows that Initialize ran once, after the constructor: "" before, "1.0" after, more when repeated.
    void Initialize() override {
        kt::TActiveXControl::Initialize();
        version_ += "1.0";
    }

    // Each EventSinkChanged call leaves a mark after the version, "+" for a sink and "-" for none, so a host sees
    // how often and with what the connection point called it.
    void EventSinkChanged(IUnknown* Sink) override { sinkChanges_ += Sink ? '+' : '-'; }

    std::string GetVersion() override { return version_ + sinkChanges_; }
    void DoReset() override {
        state_.Count = 0;
        state_.Text.clear();
        state_.Flag = false;
        mode_ = toy::tmIdle;
        link_ = {};
    }
    std::int32_t GetCount() override { return state_.Count; }
    void SetCount(std::int32_t Value) override { state_.Count = Value; }
    std::string GetName() override { return state_.Text; }
    void SetName(std::string Value) override { state_.Text = std::move(Value); }
    bool GetFlag() override { return state_.Flag; }
    void SetFlag(bool Value) override { state_.Flag = Value; }
    toy::EToyMode GetMode() override { return mode_; }
    void SetMode(toy::EToyMode Value) override {
        if (Value < toy::tmIdle || Value > toy::tmStop) throw kt::EOleError(E_INVALIDARG, "Mode out of range");
        mode_ = Value;
    }
    kt::ComPtr<toy::IToyItem> GetLink() override { return link_; }
    void SetLink(kt::ComPtr<toy::IToyItem> Value) override { link_ = std::move(Value); }
    std::string DoConcat(std::string A, std::string B) override { return A + B; }
    void DoSplit(std::string S, std::string& Head, std::string& Tail) override {
        const std::size_t comma = S.find(',');
        Head = S.substr(0, comma);
        Tail = comma == std::string::npos ? std::string() : S.substr(comma + 1);
    }
    void DoFail(std::string Message) override { throw plat::Exception(Message); }
    void DoFailCode(std::int32_t Code) override { throw kt::EOleError(Code, "Failed with a chosen code"); }
    // The three events; what the sink answers to OnAsk becomes Flag.
    void DoFire() override {
        RaiseEvent(1, "text from the toy");
        RaiseEvent(2, std::int32_t{1}, std::int32_t{2});
        bool accept = true;
        RaiseEvent(3, static_cast<IUnknown*>(link_.Get()), &accept);
        state_.Flag = accept;
    }
    void DoPump() override { plat::ProcessMessages(); }
    bool DoAskLogin(std::string Database) override {
        std::string user = state_.Text, password, role;
        if (!plat::ShowLoginDialog(Database, user, password, role)) return false;
        state_.Text = user;
        return true;
    }

private:
    std::string version_;
    TToyState state_;
    toy::EToyMode mode_ = toy::tmIdle;
    kt::ComPtr<toy::IToyItem> link_;
    std::string sinkChanges_;
};

const kt::TFactoryRegistration ToyFactory([] {
    return std::make_unique<kt::TActiveXControlFactory>(
        toy::CLSID_Toy, "Toy", [] { return new TToy(); }, 1);
});
const kt::TFactoryRegistration ToyItemFactory([] {
    return std::make_unique<kt::TComObjectFactory>(toy::CLSID_ToyItem, "ToyItem", [] { return new TToyItem(); });
});

} // namespace

KT_SERVER_EXPORTS()
