// TBlockVector: a sequence with index access whose insert or erase in the middle moves one block, not the
// whole tail. A sorted list of tens of thousands of names filled one name at a time stays N log N.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace plat {

// Up to BlockMax items the sequence is one array, as cheap as a vector; beyond, a chain of blocks of at most
// BlockMax items each, with the index each block starts at. The sequence itself is one word: most lists of a
// schema model are empty or short, and there are several per object.
template <class T, std::size_t BlockMax = 512> class TBlockVector {
    static_assert(BlockMax >= 4);
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= 8, "items are moved as bytes");

public:
    TBlockVector() = default;
    TBlockVector(const TBlockVector&) = delete;
    TBlockVector& operator=(const TBlockVector&) = delete;
    ~TBlockVector() { clear(); }

    std::size_t size() const {
        if (TBlocks* big = blocks()) return big->Size;
        const TFlat* flat = this->flat();
        return flat ? flat->Size : 0;
    }
    bool empty() const { return size() == 0; }

    T& operator[](std::size_t I) {
        if (TBlocks* big = blocks()) {
            const auto [b, at] = big->Locate(I);
            return big->Blocks[b][at];
        }
        return flat()->Items()[I];
    }
    const T& operator[](std::size_t I) const { return const_cast<TBlockVector&>(*this)[I]; }
    const T& back() const { return (*this)[size() - 1]; }

    // Inserts Item before index I (I == size() appends).
    void insert(std::size_t I, T Item) {
        if (TBlocks* big = blocks()) {
            big->Insert(I, Item);
            return;
        }
        TFlat* flat = this->flat();
        const std::size_t n = flat ? flat->Size : 0;
        if (!flat || n == flat->Capacity) flat = grow(n == 0 ? 1 : 2 * n);
        T* items = flat->Items();
        std::memmove(items + I + 1, items + I, (n - I) * sizeof(T));
        items[I] = Item;
        ++flat->Size;
        if (flat->Size > BlockMax) toBlocks();
    }

    void erase(std::size_t I) {
        if (TBlocks* big = blocks()) {
            big->Erase(I);
            // No empty block stays behind for a search to read the last item of.
            if (big->Size == 0) clear();
            return;
        }
        TFlat* flat = this->flat();
        T* items = flat->Items();
        std::memmove(items + I, items + I + 1, (flat->Size - I - 1) * sizeof(T));
        if (--flat->Size == 0) clear();
    }

    // Empties the sequence and gives back its storage.
    void clear() noexcept {
        if (TBlocks* big = blocks())
            delete big;
        else
            std::free(flat());
        p_ = 0;
    }

    void swap(TBlockVector& Other) noexcept { std::swap(p_, Other.p_); }

    // Every item in order.
    template <class Fn> void ForEach(Fn&& Visit) const {
        if (TBlocks* big = blocks()) {
            for (const std::vector<T>& block : big->Blocks)
                for (const T& item : block) Visit(item);
            return;
        }
        if (const TFlat* flat = this->flat())
            for (std::size_t i = 0; i < flat->Size; ++i) Visit(flat->Items()[i]);
    }

    template <class Fn> void ForEach(Fn&& Visit) {
        std::as_const(*this).ForEach([&](const T& item) { Visit(const_cast<T&>(item)); });
    }

    // The index of the first item for which Before is false, when Before holds for a leading run of the items
    // and for none after it (a sorted sequence and "comes before the sought one"). Two searches: over the
    // blocks' last items, then in one block, so that no step looks up a block.
    template <class Pred> std::size_t PartitionPoint(Pred&& Before) const {
        if (TBlocks* big = blocks()) {
            const auto& all = big->Blocks;
            const auto block =
                std::partition_point(all.begin(), all.end(), [&](const std::vector<T>& b) { return Before(b.back()); });
            if (block == all.end()) return big->Size;
            const auto b = static_cast<std::size_t>(block - all.begin());
            return big->Starts[b] + static_cast<std::size_t>(
                                        std::partition_point(block->begin(), block->end(), Before) - block->begin());
        }
        const TFlat* flat = this->flat();
        if (!flat) return 0;
        return static_cast<std::size_t>(std::partition_point(flat->Items(), flat->Items() + flat->Size, Before) -
                                        flat->Items());
    }

    // The items in order, moved out; the sequence is left empty.
    std::vector<T> TakeAll() {
        std::vector<T> all;
        all.reserve(size());
        ForEach([&](const T& item) { all.push_back(item); });
        clear();
        return all;
    }

    // Replaces the items with All, in its order.
    void Assign(const std::vector<T>& All) {
        clear();
        if (All.empty()) return;
        TFlat* flat = grow(All.size());
        std::memcpy(flat->Items(), All.data(), All.size() * sizeof(T));
        flat->Size = static_cast<std::uint32_t>(All.size());
        if (flat->Size > BlockMax) toBlocks();
    }

private:
    // The flat form: a header and the items behind it, in one allocation.
    struct alignas(8) TFlat {
        std::uint32_t Size;
        std::uint32_t Capacity;
        T* Items() { return reinterpret_cast<T*>(this + 1); }
        const T* Items() const { return reinterpret_cast<const T*>(this + 1); }
    };

    struct TBlocks {
        std::vector<std::vector<T>> Blocks;
        // Starts[b]: the index of Blocks[b]'s first item.
        std::vector<std::size_t> Starts;
        std::size_t Size = 0;
        // The block of the last lookup: walks by index stay in it or go to the next one.
        mutable std::size_t Hint = 0;

        std::pair<std::size_t, std::size_t> Locate(std::size_t I) const {
            for (std::size_t b = Hint; b < Hint + 2 && b < Blocks.size(); ++b)
                if (I >= Starts[b] && I - Starts[b] < Blocks[b].size()) {
                    Hint = b;
                    return {b, I - Starts[b]};
                }
            const std::size_t b =
                static_cast<std::size_t>(std::upper_bound(Starts.begin(), Starts.end(), I) - Starts.begin()) - 1;
            Hint = b;
            return {b, I - Starts[b]};
        }

        // A block with room for one item past the limit: the insert that fills it over moves no block.
        static std::vector<T> NewBlock(const T* First, const T* Last) {
            std::vector<T> block;
            block.reserve(BlockMax + 1);
            block.assign(First, Last);
            return block;
        }

        void Insert(std::size_t I, T Item) {
            std::size_t b = Blocks.size() - 1;
            std::size_t at = Blocks[b].size();
            if (I < Size) {
                std::tie(b, at) = Locate(I);
            } else if (at == BlockMax) {
                // Appending past a full block starts the next one: appended blocks stay full, not halves.
                Blocks.push_back(NewBlock(&Item, &Item + 1));
                Starts.push_back(Size);
                ++Size;
                return;
            }
            std::vector<T>& block = Blocks[b];
            block.insert(block.begin() + static_cast<std::ptrdiff_t>(at), Item);
            for (std::size_t k = b + 1; k < Starts.size(); ++k) ++Starts[k];
            ++Size;
            if (block.size() <= BlockMax) return;
            // A full block splits in halves, so that the next inserts into it move half as much.
            const std::size_t half = block.size() / 2;
            std::vector<T> upper = NewBlock(block.data() + half, block.data() + block.size());
            block.resize(half);
            Blocks.insert(Blocks.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
            Starts.insert(Starts.begin() + static_cast<std::ptrdiff_t>(b) + 1, Starts[b] + half);
        }

        void Erase(std::size_t I) {
            const auto [b, at] = Locate(I);
            std::vector<T>& block = Blocks[b];
            block.erase(block.begin() + static_cast<std::ptrdiff_t>(at));
            for (std::size_t k = b + 1; k < Starts.size(); ++k) --Starts[k];
            --Size;
            if (!block.empty() || Blocks.size() == 1) return;
            Blocks.erase(Blocks.begin() + static_cast<std::ptrdiff_t>(b));
            Starts.erase(Starts.begin() + static_cast<std::ptrdiff_t>(b));
            Hint = 0;
        }
    };

    // The low bit marks the block form; both forms are allocated at least 8-aligned.
    static constexpr std::uintptr_t BlocksTag = 1;
    TFlat* flat() const { return (p_ & BlocksTag) ? nullptr : reinterpret_cast<TFlat*>(p_); }
    TBlocks* blocks() const { return (p_ & BlocksTag) ? reinterpret_cast<TBlocks*>(p_ & ~BlocksTag) : nullptr; }

    // The flat form with room for Capacity items, the items kept.
    TFlat* grow(std::size_t Capacity) {
        TFlat* old = flat();
        void* room = std::realloc(old, sizeof(TFlat) + Capacity * sizeof(T));
        if (!room) throw std::bad_alloc();
        auto* flat = static_cast<TFlat*>(room);
        if (!old) flat->Size = 0;
        flat->Capacity = static_cast<std::uint32_t>(Capacity);
        p_ = reinterpret_cast<std::uintptr_t>(flat);
        return flat;
    }

    // From the flat form to blocks half full, so that inserts anywhere have room.
    void toBlocks() {
        TFlat* flat = this->flat();
        auto big = std::make_unique<TBlocks>();
        const std::size_t step = BlockMax / 2;
        const T* items = flat->Items();
        for (std::size_t from = 0; from < flat->Size; from += step) {
            const std::size_t to = std::min<std::size_t>(flat->Size, from + step);
            big->Starts.push_back(from);
            big->Blocks.push_back(TBlocks::NewBlock(items + from, items + to));
        }
        big->Size = flat->Size;
        std::free(flat);
        p_ = reinterpret_cast<std::uintptr_t>(big.release()) | BlocksTag;
    }

    std::uintptr_t p_ = 0;
};

} // namespace plat
