// TBlockVector: a sequence with index access whose insert or erase in the middle moves one block, not the
// whole tail. A sorted list of tens of thousands of names filled one name at a time stays N log N.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace plat {

// Up to BlockMax items the sequence is one vector, as cheap as a plain one; beyond, a chain of blocks of at most
// BlockMax items each, with the index each block starts at. Items should be cheap to move.
template <class T, std::size_t BlockMax = 512> class TBlockVector {
    static_assert(BlockMax >= 4);

public:
    TBlockVector() = default;
    TBlockVector(const TBlockVector&) = delete;
    TBlockVector& operator=(const TBlockVector&) = delete;

    std::size_t size() const { return big_ ? big_->Size : flat_.size(); }
    bool empty() const { return size() == 0; }

    T& operator[](std::size_t I) {
        if (!big_) return flat_[I];
        const auto [b, at] = big_->Locate(I);
        return big_->Blocks[b][at];
    }
    const T& operator[](std::size_t I) const { return const_cast<TBlockVector&>(*this)[I]; }
    const T& back() const { return big_ ? big_->Blocks.back().back() : flat_.back(); }

    // Inserts Item before index I (I == size() appends).
    void insert(std::size_t I, T Item) {
        if (!big_) {
            // Grows from nothing: most lists hold a few items or none.
            flat_.insert(flat_.begin() + static_cast<std::ptrdiff_t>(I), std::move(Item));
            if (flat_.size() > BlockMax) toBlocks();
            return;
        }
        big_->Insert(I, std::move(Item));
    }

    void erase(std::size_t I) {
        if (!big_) {
            flat_.erase(flat_.begin() + static_cast<std::ptrdiff_t>(I));
            return;
        }
        big_->Erase(I);
    }

    // Empties the sequence and gives back its storage.
    void clear() {
        big_.reset();
        std::vector<T>().swap(flat_);
    }

    void swap(TBlockVector& Other) noexcept {
        flat_.swap(Other.flat_);
        big_.swap(Other.big_);
    }

    // Every item in order.
    template <class Fn> void ForEach(Fn&& Visit) const {
        if (!big_) {
            for (const T& item : flat_) Visit(item);
            return;
        }
        for (const std::vector<T>& block : big_->Blocks)
            for (const T& item : block) Visit(item);
    }

    // The items moved out in order; the sequence is left empty.
    std::vector<T> TakeAll() {
        std::vector<T> all;
        if (!big_) {
            all.swap(flat_);
        } else {
            all.reserve(big_->Size);
            for (std::vector<T>& block : big_->Blocks)
                for (T& item : block) all.push_back(std::move(item));
        }
        clear();
        return all;
    }

    // Replaces the items with All, in its order.
    void Assign(std::vector<T> All) {
        clear();
        flat_.swap(All);
        if (flat_.size() > BlockMax) toBlocks();
    }

private:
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

        void Insert(std::size_t I, T Item) {
            std::size_t b = Blocks.size() - 1;
            std::size_t at = Blocks[b].size();
            if (I < Size) std::tie(b, at) = Locate(I);
            std::vector<T>& block = Blocks[b];
            block.insert(block.begin() + static_cast<std::ptrdiff_t>(at), std::move(Item));
            for (std::size_t k = b + 1; k < Starts.size(); ++k) ++Starts[k];
            ++Size;
            if (block.size() <= BlockMax) return;
            // A full block splits in halves, so that the next inserts into it move half as much.
            const std::size_t half = block.size() / 2;
            std::vector<T> upper(std::make_move_iterator(block.begin() + static_cast<std::ptrdiff_t>(half)),
                                 std::make_move_iterator(block.end()));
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

    // From one vector to blocks half full, so that inserts anywhere have room.
    void toBlocks() {
        auto blocks = std::make_unique<TBlocks>();
        const std::size_t step = BlockMax / 2;
        for (std::size_t from = 0; from < flat_.size(); from += step) {
            const std::size_t to = std::min(flat_.size(), from + step);
            blocks->Starts.push_back(from);
            blocks->Blocks.emplace_back(std::make_move_iterator(flat_.begin() + static_cast<std::ptrdiff_t>(from)),
                                        std::make_move_iterator(flat_.begin() + static_cast<std::ptrdiff_t>(to)));
        }
        blocks->Size = flat_.size();
        std::vector<T>().swap(flat_);
        big_ = std::move(blocks);
    }

    std::vector<T> flat_;
    std::unique_ptr<TBlocks> big_;
};

} // namespace plat
