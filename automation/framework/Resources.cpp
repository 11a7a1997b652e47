#include "kt/Resources.h"

namespace kt {

namespace {

// Constant-initialised, so registrations made by other units' static objects find it ready; a plain pointer, so
// nothing is left to free when the module goes.
constinit TResourceRegistration* Head = nullptr;

} // namespace

TResourceRegistration::TResourceRegistration(int Id, const unsigned char* Data, std::size_t Size)
    : id_(Id), data_(Data), size_(Size), next_(Head) {
    Head = this;
}

TResourceRegistration::~TResourceRegistration() {
    for (TResourceRegistration** p = &Head; *p; p = &(*p)->next_) {
        if (*p == this) {
            *p = next_;
            break;
        }
    }
}

std::optional<std::span<const unsigned char>> FindModuleResource(int Id) {
    for (const TResourceRegistration* r = Head; r; r = r->next_)
        if (r->id_ == Id) return std::span<const unsigned char>(r->data_, r->size_);
    return std::nullopt;
}

} // namespace kt
