// The liveness token: a flag an engine object shares with the automation objects over it, cleared when the
// object goes, so that a wrapper kept longer than its object answers instead of reading freed memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace varenta {

// The shared flag with its count of holders (the object while it lives, each wrapper).
class TLifeToken {
public:
    bool Alive() const { return FAlive.load(std::memory_order_acquire); }
    void AddRef() noexcept { FRefs.fetch_add(1, std::memory_order_relaxed); }
    void Release() noexcept {
        if (FRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    void Clear() noexcept { FAlive.store(false, std::memory_order_release); }

private:
    std::atomic<std::uint32_t> FRefs{1};
    std::atomic<bool> FAlive{true};
};

// A wrapper's counted reference to a token; empty answers not alive.
class TLifeRef {
public:
    TLifeRef() = default;
    explicit TLifeRef(TLifeToken* Token) : FToken(Token) {
        if (FToken) FToken->AddRef();
    }
    TLifeRef(const TLifeRef& Other) : TLifeRef(Other.FToken) {}
    TLifeRef(TLifeRef&& Other) noexcept : FToken(std::exchange(Other.FToken, nullptr)) {}
    TLifeRef& operator=(TLifeRef Other) noexcept {
        std::swap(FToken, Other.FToken);
        return *this;
    }
    ~TLifeRef() {
        if (FToken) FToken->Release();
    }

    bool Alive() const { return FToken && FToken->Alive(); }

private:
    TLifeToken* FToken = nullptr;
};

// The engine object's side: one pointer, null until the first wrapper asks, so objects no host ever sees pay
// one word. Not copied: the token stands for the one object that holds it.
class TLiveness {
public:
    TLiveness() = default;
    TLiveness(const TLiveness&) = delete;
    TLiveness& operator=(const TLiveness&) = delete;
    ~TLiveness() {
        if (FToken) {
            FToken->Clear();
            FToken->Release();
        }
    }

    // A reference to the object's token, made on the first call.
    TLifeRef Token() const {
        if (!FToken) FToken = new TLifeToken;
        return TLifeRef(FToken);
    }

private:
    mutable TLifeToken* FToken = nullptr;
};

} // namespace varenta
