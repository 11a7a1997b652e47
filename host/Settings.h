// THostSettings: the tool's settings file, the saved property bags of the controls it drives.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ktcom/ktcom.h"
#include "varentax.h"

namespace varenta {

// An ini-style settings file: [Section], Name=value, # comments, blank lines. Values are bytes.
class THostSettings {
public:
    // Reads Path when it exists (a missing file is an empty one). A malformed line throws
    // EHostUsageError("<Path>:<line>: malformed settings line").
    static THostSettings Load(const std::string& Path);
    // Loads section Section into Control through IPersistPropertyBag::Load of a memory bag of texts; what the
    // control refuses and names it does not know are warnings ("settings: unknown entry [Section] Name", and one
    // for a refused value naming section, name and the control's text).
    void ApplyTo(const std::string& Section, IUnknown* Control,
                 const std::function<void(const std::string&)>& Warn) const;
    // The [IBServerOptions] section through IIBServerOptions' six properties (same warnings).
    void ApplyServerOptions(varentax::IIBServerOptions* Options,
                            const std::function<void(const std::string&)>& Warn) const;
    // Replaces section Section by what Control saves now (IPersistPropertyBag::Save), or by the six options.
    void Capture(const std::string& Section, IUnknown* Control, const std::function<void(const std::string&)>& Warn);
    void CaptureServerOptions(varentax::IIBServerOptions* Options, const std::function<void(const std::string&)>& Warn);
    // Writes every section (sections never captured stay as loaded, comments kept where possible) to a temporary
    // file beside Path, then renames it over Path. False with Error set when it cannot.
    bool Save(const std::string& Path, std::string& Error) const;

    // The value of Name in Section as the file holds it (the last one when a name is given twice); false when
    // there is none.
    bool Find(const std::string& Section, const std::string& Name, std::string& Value) const;
    // The section names in the file, in order, once each (as first written): a host can warn of the ones it
    // does not know.
    std::vector<std::string> Sections() const;

private:
    struct TLine {
        std::string Text;  // as read, with its line end (the file's last line may have none)
        std::string Name;  // a value line's name, trimmed; empty for comments and blank lines
        std::string Value; // the bytes after '=', without the line end
    };
    struct TSection {
        std::string Name;         // empty for the lines before the first section header
        std::string Header;       // the header line as read, with its line end
        std::vector<TLine> Lines; // everything up to the next header
    };
    struct TCaptured {
        std::string Name;
        std::string Value;
        bool Typed; // a Boolean or a number: the file's spaces around it do not matter
    };

    std::vector<std::pair<std::string, std::string>> ValuesOf(const std::string& Section) const;
    void ReplaceValues(const std::string& Section, const std::vector<TCaptured>& Captured,
                       const std::function<void(const std::string&)>& Warn);
    std::string Text() const;

    std::vector<TSection> FSections = std::vector<TSection>(1); // the first holds the lines before any header
    std::string FLineEnd = "\n";                                // CR LF when the file read used it
    bool FByteOrderMark = false;
};

} // namespace varenta
