// The arguments of an Invoke case as its table gives them (rgvarg order: the last declared parameter first), made
// into VARIANTs for one call: shared by the dispatch toy's tests and the real toy's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/automation/dispatchtoy/TestCom.h"

namespace dtoy::test {

// Item2 and Toy are the case's second item and the toy itself, as VT_DISPATCH (Item2Unknown as VT_UNKNOWN).
enum class AK { I4, I8, Str, Empty, Null, RefI4, RefStr, RefVar, Item2, Item2Unknown, Toy, NullDispatch };
struct Arg {
    AK Kind;
    std::int64_t Num = 0;
    std::string Text = {};
};
inline Arg I4(std::int64_t n) {
    return {AK::I4, n};
}
inline Arg Str(std::string s) {
    return {AK::Str, 0, std::move(s)};
}
// By reference: to an I4, to a BSTR holding Old, to a VARIANT holding the BSTR Old.
inline Arg RefI4(std::int64_t n) {
    return {AK::RefI4, n};
}
inline Arg RefStr(std::string Old) {
    return {AK::RefStr, 0, std::move(Old)};
}
inline Arg RefVar(std::string Old) {
    return {AK::RefVar, 0, std::move(Old)};
}

// The VARIANTs of one call and the values they refer to; Toy and Item are dual interfaces' pointers.
class TArgs {
public:
    TArgs(const std::vector<Arg>& Args, IUnknown* Toy, IUnknown* Item) {
        const std::size_t n = Args.size();
        vars_.resize(n);
        ints_.resize(n);
        strings_.resize(n, nullptr);
        targets_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            VARIANT& v = vars_[i];
            ktVariantInit(&v);
            ktVariantInit(&targets_[i]);
            const Arg& a = Args[i];
            switch (a.Kind) {
            case AK::I4:
                v.vt = VT_I4, v.lVal = static_cast<std::int32_t>(a.Num);
                break;
            case AK::I8:
                v.vt = VT_I8, v.llVal = a.Num;
                break;
            case AK::Str:
                v.vt = VT_BSTR, v.bstrVal = MakeBstr(a.Text);
                break;
            case AK::Empty:
                break;
            case AK::Null:
                v.vt = VT_NULL;
                break;
            case AK::RefI4:
                ints_[i] = static_cast<std::int32_t>(a.Num);
                v.vt = VT_BYREF | VT_I4, v.plVal = &ints_[i];
                break;
            case AK::RefStr:
                strings_[i] = MakeBstr(a.Text);
                v.vt = VT_BYREF | VT_BSTR, v.pbstrVal = &strings_[i];
                break;
            case AK::RefVar:
                targets_[i].vt = VT_BSTR, targets_[i].bstrVal = MakeBstr(a.Text);
                v.vt = VT_BYREF | VT_VARIANT, v.pvarVal = &targets_[i];
                break;
            case AK::Item2:
            case AK::Item2Unknown:
                Item->AddRef();
                v.vt = a.Kind == AK::Item2 ? VT_DISPATCH : VT_UNKNOWN, v.punkVal = Item;
                break;
            case AK::Toy:
                Toy->AddRef();
                v.vt = VT_DISPATCH, v.punkVal = Toy;
                break;
            case AK::NullDispatch:
                v.vt = VT_DISPATCH;
                break;
            }
        }
    }
    ~TArgs() {
        for (std::size_t i = 0; i < vars_.size(); ++i) {
            ktVariantClear(&vars_[i]);
            ktSysFreeString(strings_[i]);
            ktVariantClear(&targets_[i]);
        }
    }
    TArgs(const TArgs&) = delete;
    TArgs& operator=(const TArgs&) = delete;

    VARIANT* Data() { return vars_.empty() ? nullptr : vars_.data(); }
    // The texts the by-reference strings hold now, in rgvarg order; a VARIANT holding something else shows its vt.
    std::vector<std::string> RefTexts() const {
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < vars_.size(); ++i) {
            if (vars_[i].vt == (VT_BYREF | VT_BSTR)) texts.push_back(Utf8(strings_[i]));
            if (vars_[i].vt == (VT_BYREF | VT_VARIANT))
                texts.push_back(targets_[i].vt == VT_BSTR ? Utf8(targets_[i].bstrVal)
                                                          : "vt " + std::to_string(targets_[i].vt));
        }
        return texts;
    }

private:
    std::vector<VARIANT> vars_;
    std::vector<std::int32_t> ints_;
    std::vector<BSTR> strings_;
    std::vector<VARIANT> targets_;
};

} // namespace dtoy::test
