// A read description as the records of ktcom/typeinfo.h, held in memory (function-table slots numbered, names
// resolved to record pointers), and the canonical text dump of any such records.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "automation/tlbgen/Ktidl.h"
#include "ktcom/typeinfo.h"

namespace kt::idl {

// The slots of IUnknown and IDispatch come first in every dual interface.
inline constexpr std::int32_t kFirstOwnSlot = 7;

// The records of one library. Thunks are null here: only the generated tables have functions to point at.
class TTables {
public:
    explicit TTables(const TLibrary& Library);
    TTables(const TTables&) = delete;
    TTables& operator=(const TTables&) = delete;

    const ktTypeLibDesc& Desc() const { return desc_; }

private:
    const char* Keep(const std::string& Text);

    std::deque<std::string> strings_;
    std::vector<ktTypeDesc> types_;
    std::deque<std::vector<ktMemberDesc>> members_;
    std::deque<std::vector<ktParamDesc>> params_;
    std::deque<std::vector<ktEnumValue>> values_;
    ktTypeLibDesc desc_{};
};

// The number of function-table slots a dual interface's own members take (a read-write property two).
std::int32_t OwnSlotCount(const ktTypeDesc& Type);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::string GuidText(const GUID& Guid);

// A parameter's type as a description writes it: "I4", "EToyMode", "IToyItem*", "BSTR*" for out and in-out.
std::string TypeText(const ktParamDesc& Param);

// The canonical text of a library: the description re-printed in a fixed form (itself a valid description), each
// member on one line with its kind and function-table slots in a comment. Made from the records alone, so the
// tables a server carries print the same as the description they came from.
std::string DumpTypeLib(const ktTypeLibDesc& Library);

} // namespace kt::idl
