// Character sets of script texts: a set's bytes decoded into UTF-8, and UTF-8 encoded back into them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// One character set a script may be written in, as Firebird names it. NONE and OCTETS keep their bytes; UTF8
// checks them; a single-byte set maps each byte through its table.
class TCharSet {
public:
    virtual ~TCharSet() = default;

    // The set a name stands for (Firebird's names and aliases, case ignored); nil for one not known here,
    // among them Firebird's multi-byte sets other than UTF8.
    static const TCharSet* Find(std::string_view Name);

    // Firebird's own name of the set.
    const std::string& Name() const { return FName; }
    // The set passes bytes through unchanged: its texts have no characters to decode.
    virtual bool KeepsBytes() const { return false; }
    // Text as UTF-8, appended to Out. False at the first byte that is no character of the set: BadAt is its
    // offset in Text, and Out holds what came before it.
    virtual bool Decode(std::string_view Text, std::string& Out, std::size_t& BadAt) const = 0;
    // UTF-8 text in the set's bytes, appended to Out; false at a character the set does not have.
    virtual bool Encode(std::string_view Text, std::string& Out) const = 0;

protected:
    explicit TCharSet(std::string AName) : FName(std::move(AName)) {}

private:
    std::string FName;
};

} // namespace plat
