/*
 * Builds the login dialog as a fixed list of controls and hands its values to the host's login
 * call. Values go back to the caller only when the host reports OK. Long database names are
 * shortened by ShownName before they are shown.
 */
#include "dataaccess/core/connection/LoginDialog.h"

#include "platform/hostui.h"

using namespace plat;

namespace varenta {

TfrmDACDBLoginDlg::TfrmDACDBLoginDlg()
    : FControls{
          {"Bevel1", "bevel", 8, 8, 271, 40, "", -1},
          {"Label1", "label bold", 13, 3, 63, 13, "Database:", -1},
          {"lbDBName", "label", 11, 21, 263, 15, "", -1},
          {"Bevel2", "bevel", 8, 53, 271, 87, "", -1},
          {"Button1", "button default ok", 126, 150, 75, 25, "&OK", 0},
          {"Button2", "button cancel", 206, 150, 75, 25, "&Cancel", 1},
          {"Label2", "label", 16, 65, 59, 13, "&User name", -1},
          {"Label3", "label", 16, 89, 52, 13, "&Password", -1},
          {"Label4", "label", 16, 112, 28, 13, "Rol&e", -1},
          {"EdUserName", "edit", 83, 62, 179, 21, "", 2},
          {"EdPassword", "edit password", 83, 86, 179, 21, "", 3},
          {"EdRole", "edit", 83, 110, 179, 21, "", 4},
      } {}

// Linear search by exact name; returns the first match, or null when no control has that name.
const TLoginControl* TfrmDACDBLoginDlg::Control(std::string_view Name) const {
    for (const TLoginControl& c : FControls)
        if (c.Name == Name) return &c;
    return nullptr;
}

std::string TfrmDACDBLoginDlg::ShownName(const std::string& DBName) {
    // Example: a 50-character name keeps characters 0–9, then "...", then the last 33 (positions
    // 17–49), for 46 characters in all. A name of exactly 45 stays whole, and since longer names
    // have at least 46 characters, both substrings stay in range.
    if (DBName.size() <= 45) return DBName;
    return DBName.substr(0, 10) + "..." + DBName.substr(DBName.size() - 33);
}

bool ShowLoginDialog(const std::string& DBName, std::string& UserName, std::string& Password, std::string& Role) {
    TfrmDACDBLoginDlg dialog;
    dialog.DBNameShown = TfrmDACDBLoginDlg::ShownName(DBName);
    dialog.UserName = UserName;
    dialog.Role = Role;
    // The caller's Password is never copied into the dialog, so the password edit always opens
    // empty. On Cancel this returns before touching the caller's three strings.
    if (!plat::ShowLoginDialog(dialog.DBNameShown, dialog.UserName, dialog.Password, dialog.Role)) return false;
    UserName = dialog.UserName;
    Password = dialog.Password;
    Role = dialog.Role;
    return true;
}

} // namespace varenta
