// The factory of one control: its automation class, its window class and its toolbox picture.
#pragma once

#include <memory>
#include <string>

#include "ControlBase.h"
#include "kt/ComServer.h"

namespace vx {

// Every control is invisible at run time (misc status 0x400), apartment-threaded and unlicensed.
template <class TControl, class TWindow>
kt::TFactoryRegistration::TMaker MakeFactory(const CLSID& Clsid, std::string Coclass, int Bitmap) {
    return [clsid = Clsid, coclass = std::move(Coclass), Bitmap]() -> std::unique_ptr<kt::TComObjectFactory> {
        return std::make_unique<TktActiveXControlFactory>(
            clsid, coclass, [] { return new TControl(); }, [] { return std::make_unique<TWindow>(); }, Bitmap, 0x400);
    };
}

} // namespace vx
