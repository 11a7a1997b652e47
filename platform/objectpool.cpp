#include "platform/objectpool.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace plat {

namespace {

constexpr std::size_t BlockSize = std::size_t{2} << 20;

// Under AddressSanitizer every object comes from the ordinary heap, so that a use after free is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Pooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Pooled = false;
#else
constexpr bool Pooled = true;
#endif
#else
constexpr bool Pooled = true;
#endif

} // namespace

TObjectPool::TObjectPool(std::size_t Size) : size_((std::max<std::size_t>(Size, sizeof(void*)) + 15) / 16 * 16) {}

TObjectPool::~TObjectPool() {
    for (void* block : blocks_) std::free(block);
}

void* TObjectPool::Allocate() {
    if (!Pooled) return ::operator new(size_);
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_) {
        void* p = free_;
        free_ = *static_cast<void**>(p);
        return p;
    }
    if (next_ == end_ || static_cast<std::size_t>(end_ - next_) < size_) {
        void* block = std::aligned_alloc(BlockSize, BlockSize);
        if (!block) throw std::bad_alloc();
        // Only advice: where huge pages are off, the block is ordinary memory.
        ::madvise(block, BlockSize, MADV_HUGEPAGE);
        blocks_.push_back(block);
        next_ = static_cast<char*>(block);
        end_ = next_ + BlockSize;
    }
    void* p = next_;
    next_ += size_;
    return p;
}

void TObjectPool::Free(void* P) noexcept {
    if (!P) return;
    if (!Pooled) {
        ::operator delete(P);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    *static_cast<void**>(P) = free_;
    free_ = P;
}

std::size_t TObjectPool::BlockCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_.size();
}

} // namespace plat
