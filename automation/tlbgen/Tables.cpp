// Records from a read description, and the dump made from records.
#include "automation/tlbgen/Tables.h"

#include <cstdio>

namespace kt::idl {

namespace {

// Maps a description's type kind to the VARTYPE stored in a parameter record. An enum is stored as
// VT_I4, and the record's Ref then lets TypeText print the enum's name instead of "I4". A kind not
// in the switch gives VT_EMPTY.
VARTYPE VarType(TTypeKind Kind) {
    switch (Kind) {
    case TTypeKind::I4:
    case TTypeKind::Enum:
        return VT_I4;
    case TTypeKind::Bstr:
        return VT_BSTR;
    case TTypeKind::Bool:
        return VT_BOOL;
    case TTypeKind::Variant:
        return VT_VARIANT;
    case TTypeKind::Interface:
        return VT_DISPATCH;
    }
    return VT_EMPTY;
}

// A kind not in the switch falls back to TKIND_ENUM.
TYPEKIND TypeKind(TDeclKind Kind) {
    switch (Kind) {
    case TDeclKind::Enum:
        return TKIND_ENUM;
    case TDeclKind::Interface:
        return TKIND_INTERFACE;
    case TDeclKind::DispInterface:
        return TKIND_DISPATCH;
    case TDeclKind::CoClass:
        return TKIND_COCLASS;
    }
    return TKIND_ENUM;
}

// A retval's name: "Result", unless a parameter has it.
std::string ResultName(const TMember& Member) {
    // Tries "Result", then "Result2", "Result3" and so on, each against every parameter name. For
    // parameters "Result" and "Result2" this returns "Result3". It ends because the parameter list
    // is finite.
    std::string name = "Result";
    for (int n = 2;; ++n) {
        bool taken = false;
        for (const TParam& p : Member.Params) taken = taken || p.Name == name;
        if (!taken) return name;
        name = "Result" + std::to_string(n);
    }
}

} // namespace

// strings_ is a deque, so push_back never moves earlier strings, and each returned c_str stays
// valid for as long as this TTables lives.
const char* TTables::Keep(const std::string& Text) {
    strings_.push_back(Text);
    return strings_.back().c_str();
}

// Fills one record per declared type, in declaration order, then the library record that points at
// them. Members, parameters and enum values live in their own vectors, kept in deques, so the
// pointers stored in a record stay valid as later types are added.
TTables::TTables(const TLibrary& Library) {
    // Sized once: members and parameters point into this vector.
    types_.resize(Library.Types.size());
    // A negative index means the type refers to no declared type, so the record gets null.
    const auto ref = [&](const TTypeRef& r) -> const ktTypeDesc* {
        return r.Type < 0 ? nullptr : &types_[static_cast<std::size_t>(r.Type)];
    };
    for (std::size_t i = 0; i < Library.Types.size(); ++i) {
        const TDecl& d = Library.Types[i];
        ktTypeDesc& t = types_[i];
        // Starts from an all-zero record, so enums and coclasses keep a null Base, Members and
        // Values and a zero FirstSlot.
        t = ktTypeDesc{};
        t.Kind = TypeKind(d.Kind);
        t.Guid = d.Guid;
        t.Name = Keep(d.Name);
        if (d.Kind == TDeclKind::Interface) t.Flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;
        if (d.Kind == TDeclKind::DispInterface) t.Flags = TYPEFLAG_FDISPATCHABLE;
        // types_ is already full size, so a pointer to a later record is valid even before that
        // record is filled.
        if (d.Base >= 0) t.Base = &types_[static_cast<std::size_t>(d.Base)];
        if (d.Default >= 0) t.Default = &types_[static_cast<std::size_t>(d.Default)];
        if (d.Source >= 0) t.Source = &types_[static_cast<std::size_t>(d.Source)];
        // Both interface kinds get a FirstSlot. A dispinterface base adds nothing (OwnSlotCount is
        // 0 for it), and a base at slot 7 with 3 own slots starts its derived interface at 10.
        if (d.Kind == TDeclKind::Interface || d.Kind == TDeclKind::DispInterface) {
            // Bases come earlier, so theirs are numbered already.
            t.FirstSlot = t.Base ? t.Base->FirstSlot + OwnSlotCount(*t.Base) : kFirstOwnSlot;
        }
        if (!d.Values.empty()) {
            // data() is taken only after the vector is filled, so the vector growing during
            // push_back cannot leave Values dangling.
            std::vector<ktEnumValue>& values = values_.emplace_back();
            for (const TEnumValue& v : d.Values) values.push_back({Keep(v.Name), v.Value});
            t.ValueCount = static_cast<std::int32_t>(values.size());
            t.Values = values.data();
        }
        // A type with no members keeps MemberCount 0 and Members null.
        if (d.Members.empty()) continue;
        // Only dual interfaces get function-table slots; dispinterface members get -1.
        const bool dual = d.Kind == TDeclKind::Interface;
        std::vector<ktMemberDesc>& members = members_.emplace_back();
        std::int32_t slot = t.FirstSlot;
        for (const TMember& m : d.Members) {
            const char* name = Keep(m.Name);
            // A property becomes a get record whose only value is its Result (ParamCount 0). If it
            // is writable, a put record with the same Id and one in parameter follows directly.
            // Each record takes its own slot, so a read-write property at 7 gives get 7 and put 8.
            if (m.Property) {
                std::vector<ktParamDesc>& get = params_.emplace_back();
                get.push_back({"Value", VarType(m.Result.Kind), ref(m.Result), ktRetval});
                // The final null is the thunk, which only the generated tables fill in.
                members.push_back(
                    {m.Id, name, INVOKE_PROPERTYGET, dual ? slot++ : -1, 0, nullptr, get.data(), nullptr});
                if (m.Writable) {
                    std::vector<ktParamDesc>& put = params_.emplace_back();
                    put.push_back({"Value", VarType(m.Result.Kind), ref(m.Result), ktIn});
                    members.push_back(
                        {m.Id, name, INVOKE_PROPERTYPUT, dual ? slot++ : -1, 1, put.data(), nullptr, nullptr});
                }
                continue;
            }
            std::vector<ktParamDesc>& params = params_.emplace_back();
            for (const TParam& p : m.Params) {
                // Any direction other than Out or InOut becomes ktIn.
                const ktDirection dir = p.Direction == TDirection::Out     ? ktOut
                                        : p.Direction == TDirection::InOut ? ktInOut
                                                                           : ktIn;
                params.push_back({Keep(p.Name), VarType(p.Type.Kind), ref(p.Type), dir});
            }
            // The retval is appended after the declared parameters, so it shares the array but
            // lies outside ParamCount. With two parameters, Params[0] and Params[1] are counted
            // and Result is &Params[2].
            if (m.HasResult) params.push_back({Keep(ResultName(m)), VarType(m.Result.Kind), ref(m.Result), ktRetval});
            const std::int32_t count = static_cast<std::int32_t>(m.Params.size());
            // A method with neither parameters nor a result gets a null Params.
            members.push_back({m.Id, name, INVOKE_FUNC, dual ? slot++ : -1, count,
                               params.empty() ? nullptr : params.data(),
                               m.HasResult ? &params[static_cast<std::size_t>(count)] : nullptr, nullptr});
        }
        t.MemberCount = static_cast<std::int32_t>(members.size());
        t.Members = members.data();
    }

    desc_.Format = KT_TYPELIB_FORMAT;
    desc_.LibId = Library.LibId;
    desc_.Name = Keep(Library.Name);
    desc_.Major = Library.Major;
    desc_.Minor = Library.Minor;
    desc_.Lcid = Library.Lcid;
    desc_.TypeCount = static_cast<std::int32_t>(types_.size());
    // An empty library gets a null Types rather than a pointer into an empty vector.
    desc_.Types = types_.empty() ? nullptr : types_.data();
}

// Every member record of a dual interface, get and put alike, takes one slot, so the member count
// is the slot count. Other kinds take none.
std::int32_t OwnSlotCount(const ktTypeDesc& Type) {
    if (Type.Kind != TKIND_INTERFACE) return 0;
    return Type.MemberCount;
}

std::string GuidText(const GUID& g) {
    // The formatted text is 38 characters, plus the terminating NUL.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

std::string TypeText(const ktParamDesc& p) {
    // Out and in-out add one more "*". An out interface parameter therefore prints as
    // "IToyItem**", and an out BSTR as "BSTR*".
    const bool pointer = p.Direction == ktOut || p.Direction == ktInOut;
    std::string text;
    switch (p.Type) {
    case VT_I4:
        text = p.Ref ? p.Ref->Name : "I4";
        break;
    case VT_BSTR:
        text = "BSTR";
        break;
    case VT_BOOL:
        text = "VARIANT_BOOL";
        break;
    case VT_VARIANT:
        text = "VARIANT";
        break;
    case VT_DISPATCH:
        text = std::string(p.Ref ? p.Ref->Name : "IDispatch") + "*";
        break;
    default:
        // A type outside the mapped set prints as "VT" followed by its number.
        text = "VT" + std::to_string(p.Type);
        break;
    }
    return pointer ? text + "*" : text;
}

std::string DumpTypeLib(const ktTypeLibDesc& lib) {
    std::string out;
    char buf[64];
    // For Major 2, Minor 1 and Lcid 0, this gives " 2.1 lcid 0x0" after the name and GUID.
    std::snprintf(buf, sizeof buf, " %u.%u lcid 0x%x\n", lib.Major, lib.Minor, lib.Lcid);
    out += "library " + std::string(lib.Name) + " " + GuidText(lib.LibId) + buf;
    for (std::int32_t i = 0; i < lib.TypeCount; ++i) {
        const ktTypeDesc& t = lib.Types[i];
        out += "\n";
        switch (t.Kind) {
        case TKIND_ENUM: {
            out += "enum " + std::string(t.Name) + " {";
            // Values A = 0 and B = 1 print as "enum E { A = 0, B = 1 }".
            for (std::int32_t v = 0; v < t.ValueCount; ++v)
                out += (v ? ", " : " ") + std::string(t.Values[v].Name) + " = " + std::to_string(t.Values[v].Value);
            out += " }\n";
            break;
        }
        case TKIND_COCLASS:
            out += "coclass " + std::string(t.Name) + " " + GuidText(t.Guid);
            if (t.Default) out += " default " + std::string(t.Default->Name);
            if (t.Source) out += " source " + std::string(t.Source->Name);
            out += "\n";
            break;
        // Interfaces and dispinterfaces, and any other kind.
        default: {
            const bool dual = t.Kind == TKIND_INTERFACE;
            out += (dual ? "interface " : "dispinterface ") + std::string(t.Name) + " " + GuidText(t.Guid);
            if (t.Base) out += " : " + std::string(t.Base->Name);
            out += dual ? " {  # dual, first slot " + std::to_string(t.FirstSlot) + "\n" : " {  # dispatch only\n";
            for (std::int32_t m = 0; m < t.MemberCount; ++m) {
                const ktMemberDesc& md = t.Members[m];
                // Dispinterface members have slot -1, so their comment carries no slot.
                const std::string slot = md.Slot < 0 ? "" : ", slot " + std::to_string(md.Slot);
                out += "  " + std::to_string(md.Id) + " " + md.Name;
                if (md.Kind == INVOKE_FUNC) {
                    out += "(";
                    // Only the counted parameters are printed; the retval appears after "->".
                    for (std::int32_t p = 0; p < md.ParamCount; ++p) {
                        const ktParamDesc& pd = md.Params[p];
                        if (p) out += ", ";
                        if (pd.Direction == ktOut) out += "out ";
                        if (pd.Direction == ktInOut) out += "inout ";
                        out += TypeText(pd) + " " + pd.Name;
                    }
                    out += ")";
                    if (md.Result) out += " -> " + TypeText(*md.Result);
                    out += "  # method" + slot + "\n";
                    continue;
                }
                const ktMemberDesc* put = nullptr;
                // The constructor places a writable property's put right after its get. The pair
                // prints as one "rw" line, and ++m skips the put.
                if (md.Kind == INVOKE_PROPERTYGET && m + 1 < t.MemberCount && t.Members[m + 1].Id == md.Id &&
                    t.Members[m + 1].Kind == INVOKE_PROPERTYPUT)
                    put = &t.Members[++m];
                // The value type comes from the get's Result or from the put's first parameter;
                // "?" is printed when that is null.
                const ktParamDesc* value = md.Kind == INVOKE_PROPERTYGET ? md.Result : md.Params;
                out += ": " + (value ? TypeText(*value) : std::string("?"));
                if (md.Kind == INVOKE_PROPERTYGET) {
                    out += put ? " rw  # property get" + slot + "; put" +
                                     (put->Slot < 0 ? "" : ", slot " + std::to_string(put->Slot)) + "\n"
                               : " ro  # property get" + slot + "\n";
                } else {
                    // Not made by the reader: a put without its get.
                    out += " wo  # property put" + slot + "\n";
                }
            }
            out += "}\n";
            break;
        }
        }
    }
    return out;
}

} // namespace kt::idl
