// THostLogin: the tool's answer to the data-access login prompt of the databases it opens.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/Hooks.h"

namespace varenta {

class THostConsole;

// A local database file is opened by the embedded engine, which checks no password: its prompt is answered at
// once. A database on a server asks for the password on the terminal without echo, on a line of its own (the
// progress line is wiped first); without a terminal the connection fails with an error that says how to give
// the password. The hook is installed while the object lives.
class THostLogin {
public:
    // LocalDatabases: the names of the local files the run opens, as given to the data-access layer.
    THostLogin(THostConsole& Console, std::vector<std::string> LocalDatabases);
    ~THostLogin();
    THostLogin(const THostLogin&) = delete;
    THostLogin& operator=(const THostLogin&) = delete;

    // A name without ":" names a local file; host:path and host/port:path name a server.
    static bool IsLocalDatabase(const std::string& Name);
    // How the login prompt shows a database name (long names shortened).
    static std::string ShownName(const std::string& Name);

    // The answer for ShownName: at once for a registered local file, ISC_PASSWORD when set, a password typed
    // earlier for the same user and database, else the password asked on the terminal; false when cancelled.
    // Without a terminal an error line says how to give the password, and false.
    bool Answer(const std::string& ShownName, std::string& User, std::string& Password);

private:
    THostConsole& FConsole;
    std::vector<std::string> FLocalShown;      // the local names as the prompt shows them
    std::map<std::string, std::string> FTyped; // the passwords typed, by user and database
    THostHookHandlers FSavedHooks;
};

} // namespace varenta
