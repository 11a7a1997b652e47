// Whether the program runs under the address sanitizer, whose allocator stops the process on an impossible size
// instead of raising std::bad_alloc.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VARENTA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARENTA_ASAN 1
#endif
#endif
