// TfrmDACDBLoginDlg, the login dialog's model, and ShowLoginDialog, the core's login hook, which shows it
// through the host.
#pragma once

#include <string>
#include <vector>

#include "platform/base.h"

namespace varenta {

// One control of the dialog: name, kind, position and size, caption or text, tab order (-1 = none).
struct TLoginControl {
    std::string Name;
    std::string Kind;
    plat::Integer Left = 0, Top = 0, Width = 0, Height = 0;
    std::string Caption;
    plat::Integer TabOrder = -1;
};

// The dialog as data: the host draws it. Texts and layout are fixed; the three edits carry the values.
class TfrmDACDBLoginDlg : public plat::TObject {
public:
    TfrmDACDBLoginDlg();

    static constexpr plat::Integer Width = 293;
    static constexpr plat::Integer Height = 222;
    static constexpr char PasswordChar = '*';

    const std::string& Caption() const { return FCaption; }
    const std::vector<TLoginControl>& Controls() const { return FControls; }
    const TLoginControl* Control(std::string_view Name) const;
    // The control with the input focus when the dialog opens.
    const std::string& ActiveControl() const { return FActiveControl; }

    // The name as the dialog shows it: more than 45 characters become the first 10, "..." and the last 33.
    static std::string ShownName(const std::string& DBName);

    std::string DBNameShown;
    std::string UserName;
    std::string Password;
    std::string Role;

private:
    std::string FCaption = "Database login";
    std::vector<TLoginControl> FControls;
    std::string FActiveControl = "EdPassword";
};

// Shows the dialog through the host's login hook, the password edit empty. On OK the three values take the
// edits' texts and the answer is true; otherwise nothing changes. Without a host hook the answer is Cancel.
bool ShowLoginDialog(const std::string& DBName, std::string& UserName, std::string& Password, std::string& Role);

} // namespace varenta
