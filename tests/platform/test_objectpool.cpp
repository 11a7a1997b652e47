// TObjectPool: distinct, aligned storage across blocks, freed storage handed out again, and many threads at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "platform/objectpool.h"

namespace {

// ObjectSize rounds each requested size up to the next multiple of 16 and leaves multiples as they
// are: 17 becomes 32 and 200 becomes 208, while 16 and 192 stay.
TEST(ObjectPool, SizesRoundUpToSixteenBytes) {
    const std::pair<std::size_t, std::size_t> cases[] = {{1, 16}, {16, 16}, {17, 32}, {192, 192}, {200, 208}};
    for (const auto& [size, rounded] : cases) EXPECT_EQ(plat::TObjectPool(size).ObjectSize(), rounded) << size;
}

// Every byte of each object is set to the low byte of its index, so a later mismatch at the first
// or last byte would show two objects sharing storage.
TEST(ObjectPool, ObjectsAreDistinctAlignedAndWritableAcrossBlocks) {
    plat::TObjectPool pool(192);
    // More than one 2 MB block's worth.
    std::vector<unsigned char*> objects;
    // 30000 objects of 192 bytes come to 5,760,000 bytes, so allocation has to run through several
    // blocks.
    for (int i = 0; i < 30000; ++i) {
        auto* p = static_cast<unsigned char*>(pool.Allocate());
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
        std::memset(p, i & 0xff, 192);
        objects.push_back(p);
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
        ASSERT_EQ(objects[i][0], i & 0xff) << i;
        ASSERT_EQ(objects[i][191], i & 0xff) << i;
    }
    EXPECT_EQ(std::set<unsigned char*>(objects.begin(), objects.end()).size(), objects.size());
    for (unsigned char* p : objects) pool.Free(p);
    pool.Free(nullptr);
}

TEST(ObjectPool, FreedStorageIsUsedBeforeANewBlock) {
    plat::TObjectPool pool(64);
    std::vector<void*> objects;
    for (int i = 0; i < 1000; ++i) objects.push_back(pool.Allocate());
    // The count taken after the first 1000 allocations is the baseline that 50 rounds of
    // reallocating the freed objects must not raise.
    const std::size_t blocks = pool.BlockCount();
    for (void* p : objects) pool.Free(p);
    for (int round = 0; round < 50; ++round) {
        for (void*& p : objects) p = pool.Allocate();
        for (void* p : objects) pool.Free(p);
    }
    // Without pooling (sanitizer builds) no block is ever taken.
    EXPECT_EQ(pool.BlockCount(), blocks);
}

TEST(ObjectPool, ThreadsAllocateAndFreeAtOnce) {
    plat::TObjectPool pool(48);
    std::vector<std::vector<void*>> kept(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&pool, &mine = kept[t]] {
            for (int i = 0; i < 20000; ++i) {
                void* p = pool.Allocate();
                if (i % 2)
                    pool.Free(p);
                else
                    mine.push_back(p);
            }
        });
    for (std::thread& thread : threads) thread.join();
    std::set<void*> all;
    for (const auto& mine : kept) all.insert(mine.begin(), mine.end());
    // Only the even-numbered allocations are kept, 10000 per thread; any address handed out twice
    // while still live would make the set smaller.
    EXPECT_EQ(all.size(), 4u * 10000u);
    for (const auto& mine : kept)
        for (void* p : mine) pool.Free(p);
}

} // namespace
