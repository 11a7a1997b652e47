// TObjectPool: storage for many objects of one size, such as the hundreds of thousands of dependency entries of a
// large schema. Pages touched for the first time cost more than the work done on them, so the pool cuts its
// objects from 2 MB blocks the kernel may back with huge pages, and reuses freed ones through a free list.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

namespace plat {

class TObjectPool {
public:
    // Objects of Size bytes (rounded up to a multiple of 16).
    explicit TObjectPool(std::size_t Size);
    ~TObjectPool();
    TObjectPool(const TObjectPool&) = delete;
    TObjectPool& operator=(const TObjectPool&) = delete;

    // Storage for one object; throws std::bad_alloc when there is none.
    void* Allocate();
    // Gives back storage that Allocate returned; nil does nothing.
    void Free(void* P) noexcept;

    std::size_t ObjectSize() const { return size_; }
    // Blocks taken from the system so far.
    std::size_t BlockCount() const;

private:
    std::size_t size_;
    mutable std::mutex mutex_;
    void* free_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::vector<void*> blocks_;
};

} // namespace plat
