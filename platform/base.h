// Base of the platform layer: integer aliases, TObject, the exception family, method pointers, sets,
// GUID/Currency/BCD values, rounding, the unit registry and CallHandled.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace plat {

using Integer = std::int32_t;
using Cardinal = std::uint32_t;
using Int64 = std::int64_t;
using UInt64 = std::uint64_t;
using SmallInt = std::int16_t;
using Word = std::uint16_t;
using Byte = std::uint8_t;
using ShortInt = std::int8_t;
using LongWord = std::uint32_t;
using Comp = Int64;
using Extended = long double;
using WideString = std::u16string;

inline constexpr const char* sLineBreak = "\r\n";
inline constexpr char PathDelim = '/';

// ---------------------------------------------------------------------------------------------------------
// TObject

class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;

    // Class name as the system knows it: no namespace, no template arguments.
    virtual std::string ClassName() const;
};

// Demangled class name of a type_info without namespaces.
std::string ClassNameOf(const std::type_info& info);

template <class T> void FreeAndNil(T*& p) {
    T* tmp = p;
    p = nullptr;
    delete tmp;
}

// ---------------------------------------------------------------------------------------------------------
// Exceptions

class Exception : public std::exception {
public:
    explicit Exception(std::string message, int helpContext = 0)
        : Message(std::move(message)), HelpContext(helpContext) {}
    const char* what() const noexcept override { return Message.c_str(); }
    virtual std::string ClassName() const;

    std::string Message;
    int HelpContext = 0;
};

#define PLAT_DECLARE_EXCEPTION(Name, Base)                                                                             \
    class Name : public Base {                                                                                         \
    public:                                                                                                            \
        using Base::Base;                                                                                              \
    };

class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
    using Exception::Exception;
};
PLAT_DECLARE_EXCEPTION(EConvertError, Exception)
PLAT_DECLARE_EXCEPTION(EOutOfResources, Exception)
class EInvalidCast : public Exception {
public:
    EInvalidCast() : Exception("Invalid class typecast") {}
    using Exception::Exception;
};
PLAT_DECLARE_EXCEPTION(EListError, Exception)
PLAT_DECLARE_EXCEPTION(EStringListError, EListError)
PLAT_DECLARE_EXCEPTION(EStreamError, Exception)
PLAT_DECLARE_EXCEPTION(EFCreateError, EStreamError)
PLAT_DECLARE_EXCEPTION(EFOpenError, EStreamError)
PLAT_DECLARE_EXCEPTION(EReadError, EStreamError)
PLAT_DECLARE_EXCEPTION(EWriteError, EStreamError)
PLAT_DECLARE_EXCEPTION(EComponentError, Exception)
PLAT_DECLARE_EXCEPTION(EVariantError, Exception)
PLAT_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError)
PLAT_DECLARE_EXCEPTION(EVariantBadIndexError, EVariantError)
PLAT_DECLARE_EXCEPTION(EVariantNotArrayError, EVariantError)
PLAT_DECLARE_EXCEPTION(EVariantInvalidOpError, EVariantError)
PLAT_DECLARE_EXCEPTION(EVariantArrayCreateError, EVariantError)
PLAT_DECLARE_EXCEPTION(EDatabaseError, Exception)
PLAT_DECLARE_EXCEPTION(ERegistryException, Exception)

class EOSError : public Exception {
public:
    EOSError(std::string message, int errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
    int ErrorCode = 0;
};

#undef PLAT_DECLARE_EXCEPTION

[[noreturn]] void Abort();

// Message of any exception: Message for ours, what() for the rest.
std::string ExceptionMessage(const std::exception& e);

// Raises EOSError "System Error.  Code: %d.\r\n%s" with strerror(code), or detail when given.
[[noreturn]] void RaiseLastOSError(int code = -1 /* errno */, std::string detail = {});

// Defined by the host-UI unit: the HandleException hook, else a message box; EAbort shows nothing.
void HandleException(const std::exception& e);

// Runs fn; an exception goes to HandleException. One thrown by the handler itself propagates.
void RunHandled(const std::function<void()>& fn);

// RunHandled that never throws, for destructors.
void CallHandled(const std::function<void()>& fn) noexcept;

// ---------------------------------------------------------------------------------------------------------
// Method pointers (events)

namespace detail {
using MethodBytes = std::array<unsigned char, 16>;
const void* NewMethodIdentity();
} // namespace detail

template <class Sig> class TMethod;

template <class R, class... A> class TMethod<R(A...)> {
public:
    TMethod() = default;

    template <class C, class B> TMethod(C* obj, R (B::*m)(A...)) {
        static_assert(std::is_base_of_v<TObject, C> && std::is_base_of_v<B, C>,
                      "TMethod targets are TObject descendants");
        static_assert(sizeof(m) <= sizeof(detail::MethodBytes));
        bind(static_cast<B*>(obj), m);
        if (fn_) obj_ = obj;
    }
    template <class C, class B> TMethod(const C* obj, R (B::*m)(A...) const) {
        static_assert(std::is_base_of_v<TObject, C> && std::is_base_of_v<B, C>,
                      "TMethod targets are TObject descendants");
        static_assert(sizeof(m) <= sizeof(detail::MethodBytes));
        bind(static_cast<B*>(const_cast<C*>(obj)), m);
        if (fn_) obj_ = const_cast<C*>(obj);
    }

    // A handler that is not a member function; copies compare equal, fresh ones differ unless they share
    // an identity.
    static TMethod Function(std::function<R(A...)> fn, const void* identity = nullptr) {
        TMethod m;
        if (!fn) return m;
        m.fn_ = std::move(fn);
        m.identity_ = identity ? identity : detail::NewMethodIdentity();
        return m;
    }

    explicit operator bool() const { return static_cast<bool>(fn_); }
    R operator()(A... args) const { return fn_(std::forward<A>(args)...); }
    TObject* Data() const { return obj_; }

    friend bool operator==(const TMethod& a, const TMethod& b) {
        if (!a.fn_ || !b.fn_) return !a.fn_ && !b.fn_;
        if (a.obj_ || b.obj_) return a.obj_ == b.obj_ && a.bytes_ == b.bytes_ && !a.identity_ && !b.identity_;
        return a.identity_ == b.identity_;
    }
    friend bool operator!=(const TMethod& a, const TMethod& b) { return !(a == b); }

private:
    template <class B, class M> void bind(B* obj, M m) {
        if (!obj || !m) return;
        bytes_.fill(0);
        std::memcpy(bytes_.data(), &m, sizeof(m));
        fn_ = [obj, m](A... args) -> R { return (obj->*m)(std::forward<A>(args)...); };
    }

    TObject* obj_ = nullptr;
    const void* identity_ = nullptr;
    detail::MethodBytes bytes_{};
    std::function<R(A...)> fn_;
};

using TNotifyEvent = TMethod<void(TObject* Sender)>;

// An event member that costs one pointer until a handler is assigned: for classes made by the hundred thousand
// (string lists inside every schema object) whose events are almost never set. Reads and assigns like the event.
template <class E> class TSparseEvent {
public:
    TSparseEvent() = default;
    TSparseEvent(const TSparseEvent&) = delete;
    TSparseEvent& operator=(const TSparseEvent&) = delete;

    TSparseEvent& operator=(E Handler) {
        if (Handler)
            handler_ = std::make_unique<E>(std::move(Handler));
        else
            handler_.reset();
        return *this;
    }
    explicit operator bool() const { return handler_ != nullptr; }
    template <class... A> auto operator()(A&&... args) const { return (*handler_)(std::forward<A>(args)...); }

private:
    std::unique_ptr<E> handler_;
};

// ---------------------------------------------------------------------------------------------------------
// Sets of enumerations: bit i = ordinal i.

template <class E, std::size_t N> class TSet {
    static_assert(N <= 64, "TSet holds at most 64 elements");

public:
    using Bits = std::uint64_t;
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> items) {
        for (E e : items) Include(e);
    }

    constexpr bool Contains(E e) const { return ord(e) < N && (bits_ >> ord(e)) & 1u; }
    constexpr TSet& Include(E e) {
        if (ord(e) < N) bits_ |= Bits{1} << ord(e);
        return *this;
    }
    constexpr TSet& Exclude(E e) {
        if (ord(e) < N) bits_ &= ~(Bits{1} << ord(e));
        return *this;
    }
    constexpr bool Empty() const { return bits_ == 0; }
    static constexpr TSet All() { return FromBits(~Bits{0}); }
    constexpr Bits ToBits() const { return bits_; }
    static constexpr TSet FromBits(Bits b) {
        TSet s;
        s.bits_ = b & mask();
        return s;
    }

    friend constexpr TSet operator+(TSet a, TSet b) { return FromBits(a.bits_ | b.bits_); }
    friend constexpr TSet operator-(TSet a, TSet b) { return FromBits(a.bits_ & ~b.bits_); }
    friend constexpr TSet operator*(TSet a, TSet b) { return FromBits(a.bits_ & b.bits_); }
    friend constexpr bool operator==(TSet a, TSet b) { return a.bits_ == b.bits_; }

private:
    static constexpr std::size_t ord(E e) { return static_cast<std::size_t>(e); }
    static constexpr Bits mask() { return N == 64 ? ~Bits{0} : ((Bits{1} << N) - 1); }
    Bits bits_ = 0;
};

// ---------------------------------------------------------------------------------------------------------
// GUID, Currency, BCD

struct TGUID {
    std::uint32_t D1 = 0;
    std::uint16_t D2 = 0;
    std::uint16_t D3 = 0;
    std::array<std::uint8_t, 8> D4{};
    friend bool operator==(const TGUID&, const TGUID&) = default;
};
static_assert(sizeof(TGUID) == 16);

inline constexpr TGUID GUID_NULL{};
TGUID CreateGUID();
std::string GUIDToString(const TGUID& g); // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
TGUID StringToGUID(std::string_view s);   // EConvertError "'%s' is not a valid GUID value"
inline bool IsEqualGUID(const TGUID& a, const TGUID& b) {
    return a == b;
}

struct Currency {
    Int64 Raw = 0; // value x 10000
    static Currency FromRaw(Int64 raw) {
        Currency c;
        c.Raw = raw;
        return c;
    }
    static Currency FromDouble(double v); // halves to even; out of range -> EConvertError
    double ToDouble() const { return static_cast<double>(Raw) / 10000.0; }
    friend bool operator==(Currency a, Currency b) { return a.Raw == b.Raw; }
    friend bool operator<(Currency a, Currency b) { return a.Raw < b.Raw; }
};

struct TBcd {
    Byte Precision = 0;
    Byte SignSpecialPlaces = 0;      // bit 7 negative, low 6 bits decimal places
    std::array<Byte, 32> Fraction{}; // packed digits, high nibble first, left-aligned
};
static_assert(sizeof(TBcd) == 34);

bool CurrToBCD(Currency c, TBcd& bcd, int precision = 32, int decimals = 4);
Currency BCDToCurr(const TBcd& bcd); // EConvertError when it does not fit

// ---------------------------------------------------------------------------------------------------------
// Rounding

Int64 Round(Extended x); // halves to even; EConvertError outside the Int64 range or for NaN
Int64 Trunc(Extended x);
Extended Frac(Extended x);
Extended Int(Extended x);

// ---------------------------------------------------------------------------------------------------------
// Unit registry: process-wide state with handles or threads starts and stops in rank order.

void RegisterUnit(int rank, std::string name, std::function<void()> init, std::function<void()> fini);
void InitializeUnits();
void FinalizeUnits();

} // namespace plat
