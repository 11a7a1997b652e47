// kt::EOleError: an exception that a server member throws to fail with a chosen HRESULT.
#pragma once

#include <string>

#include "ktcom/ktcom.h"
#include "platform/base.h"

namespace kt {

class EOleError : public plat::Exception {
public:
    EOleError(HRESULT Code, std::string Message) : plat::Exception(std::move(Message)), ErrorCode(Code) {}

    HRESULT ErrorCode;
};

} // namespace kt
