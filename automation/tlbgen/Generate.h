// The C++ kt-tlbgen writes from a library's records: the tables with their thunks, the host header and the server
// bases.
#pragma once

#include <string>

#include "ktcom/typeinfo.h"

namespace kt::idl {

struct TGenerateOptions {
    // The C++ namespace of everything declared ("toy", or nested "a::b").
    std::string Namespace;
    // The description's file name, for the header comments.
    std::string Source;
};

// <lib>.h: GUIDs, enumerations and interface structs; what a host compiles against.
std::string WriteHostHeader(const ktTypeLibDesc& Library, const TGenerateOptions& Options);
// <lib>_tables.cpp: the records as constant data, ktTypeLibrary and one thunk per member of a dual interface.
std::string WriteTables(const ktTypeLibDesc& Library, const TGenerateOptions& Options);
// <lib>_server.h: a server base <I>Impl per dual interface, on the framework (kt/framework.h).
std::string WriteServerHeader(const ktTypeLibDesc& Library, const TGenerateOptions& Options);

// Whether Text is a C++ namespace name the generated code can use: identifiers joined by "::".
bool IsNamespaceName(const std::string& Text);

} // namespace kt::idl
