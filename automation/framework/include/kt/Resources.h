// A module's embedded files (the pictures of its controls), found by number. kt_add_resources writes the
// registrations; each module has its own list, since the framework is linked into each one.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace kt {

// One embedded file: a static object of the generated code, linked into the module's list while the module is
// loaded. Nothing is copied or allocated.
class TResourceRegistration {
public:
    TResourceRegistration(int Id, const unsigned char* Data, std::size_t Size);
    ~TResourceRegistration();
    TResourceRegistration(const TResourceRegistration&) = delete;
    TResourceRegistration& operator=(const TResourceRegistration&) = delete;

private:
    friend std::optional<std::span<const unsigned char>> FindModuleResource(int Id);

    int id_;
    const unsigned char* data_;
    std::size_t size_;
    TResourceRegistration* next_ = nullptr;
};

// The bytes of this module's file Id; none when the module embeds no such file.
std::optional<std::span<const unsigned char>> FindModuleResource(int Id);

} // namespace kt
