// Clean unload of a shared object that links its own copy of the platform: FinalizeModule, and the holders of
// process-wide and per-thread state that it frees.
#pragma once

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <new>
#include <utility>

namespace plat {

// For the destructor function of a shared object that a host unloads: FinalizeUnits, then this module's timers
// on every thread, every thread's per-thread state and the process-wide objects are freed, and no thread-exit
// handler of the module stays behind. A program never calls it: its objects live until the process ends, so
// that units may finalise during exit. A second call does nothing; afterwards reads find nothing (no hooks, no
// timers) and nothing is kept.
void FinalizeModule();
bool ModuleFinalized();

namespace detail {

// A process-wide object made on first use in static storage and never destroyed by the C++ runtime, so code
// running during exit still finds it; only FinalizeModule ends it (Free). Trivially destructible and constant
// initialised itself, so declaring one registers nothing to run at exit or at unload.
template <class T> class TModuleObject {
public:
    constexpr TModuleObject() = default;
    TModuleObject(const TModuleObject&) = delete;
    TModuleObject& operator=(const TModuleObject&) = delete;

    // The object, made now if needed (also after Free: a fresh one, for users that must have one).
    T& Get() {
        if (T* p = object_.load(std::memory_order_acquire)) return *p;
        std::lock_guard<std::mutex> lock(m_);
        T* p = object_.load(std::memory_order_relaxed);
        if (!p) {
            p = new (storage_) T();
            object_.store(p, std::memory_order_release);
        }
        return *p;
    }
    // nullptr before the first Get and after Free.
    T* Find() const { return object_.load(std::memory_order_acquire); }
    void Free() {
        std::lock_guard<std::mutex> lock(m_);
        if (T* p = object_.exchange(nullptr, std::memory_order_acq_rel)) p->~T();
    }

private:
    std::mutex m_;
    std::atomic<T*> object_{nullptr};
    alignas(T) unsigned char storage_[sizeof(T)] = {};
};

// One T per thread, made on the thread's first Get. A C++ thread_local with a destructor would register a
// thread-exit handler that keeps the module loaded until the thread ends; here a pthread key frees a thread's
// object when it ends, and FreeAll frees every thread's object and deletes the key, so that nothing of the
// module runs once it is gone. After FreeAll, Get and Find answer nullptr.
template <class T> class TThreadSlot {
public:
    constexpr TThreadSlot() = default;
    TThreadSlot(const TThreadSlot&) = delete;
    TThreadSlot& operator=(const TThreadSlot&) = delete;

    T* Find() const {
        if (state_.load(std::memory_order_acquire) != kLive) return nullptr;
        auto* node = static_cast<Node*>(pthread_getspecific(key_));
        return node ? &node->Value : nullptr;
    }
    T* Get() {
        if (T* t = Find()) return t;
        std::lock_guard<std::mutex> lock(m_);
        int state = state_.load(std::memory_order_relaxed);
        if (state == kFreed) return nullptr;
        if (state == kNone) {
            if (pthread_key_create(&key_, &ThreadEnded) != 0) return nullptr;
            state_.store(kLive, std::memory_order_release);
        }
        auto* node = new Node{this};
        if (pthread_setspecific(key_, node) != 0) {
            delete node;
            return nullptr;
        }
        node->Next = head_;
        if (head_) head_->Prev = node;
        head_ = node;
        return &node->Value;
    }
    // Every thread's object, this thread's included; the objects are destroyed outside the lock, so that their
    // destructors may still call Find.
    void FreeAll() {
        Node* list = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_);
            if (state_.load(std::memory_order_relaxed) != kLive) {
                state_.store(kFreed, std::memory_order_release);
                return;
            }
            state_.store(kFreed, std::memory_order_release);
            pthread_key_delete(key_);
            list = std::exchange(head_, nullptr);
        }
        while (list) delete std::exchange(list, list->Next);
    }

private:
    struct Node {
        TThreadSlot* Owner;
        Node* Prev = nullptr;
        Node* Next = nullptr;
        T Value{};
    };
    static constexpr int kNone = 0, kLive = 1, kFreed = 2;

    // Runs when a thread that has an object ends (the key's value is null already, so Find answers nullptr).
    static void ThreadEnded(void* p) {
        auto* node = static_cast<Node*>(p);
        TThreadSlot* owner = node->Owner;
        {
            std::lock_guard<std::mutex> lock(owner->m_);
            // FreeAll may have taken it meanwhile.
            if (owner->state_.load(std::memory_order_relaxed) != kLive) return;
            if (node->Prev) node->Prev->Next = node->Next;
            if (node->Next) node->Next->Prev = node->Prev;
            if (owner->head_ == node) owner->head_ = node->Next;
        }
        delete node;
    }

    mutable std::mutex m_;
    std::atomic<int> state_{kNone};
    pthread_key_t key_{};
    Node* head_ = nullptr;
};

// How code outside platform/ joins FinalizeModule: a namespace-scope TModuleFinalizer next to the objects that
// Free lets go (typically held in TModuleObject). FinalizeModule runs every Free once, after FinalizeUnits and
// before the platform's own pieces go (so the units, hooks, timers and clock still answer), higher ranks first
// as units finalise, and in reverse order of construction within a rank. Constructing one links it into this
// module's list at load; it is trivially destructible, so a program gets nothing more to run at exit.
class TModuleFinalizer {
public:
    TModuleFinalizer(int Rank, void (*Free)()) noexcept;
    TModuleFinalizer(const TModuleFinalizer&) = delete;
    TModuleFinalizer& operator=(const TModuleFinalizer&) = delete;

private:
    friend void RunModuleFinalizers();
    int rank_;
    void (*free_)();
    TModuleFinalizer* next_ = nullptr;
};

// The pieces FinalizeModule frees, each in the file that owns it.
void RunModuleFinalizers();
void FreeUnitRegistry();
void FreeHostUiState();
void FreeSystemState();
void FreeRegistryState();

} // namespace detail

} // namespace plat
