// TSparseString: a text member that most objects leave empty. One word while empty, where a std::string is four;
// it reads as a const std::string& wherever one is expected.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace plat {

// Holds at most one pointer: null stands for the empty text, and assign never stores an empty
// string. So empty() is a null test, and equality between a null member and "" needs no special
// case.
class TSparseString {
public:
    TSparseString() = default;
    explicit TSparseString(std::string Text) { assign(std::move(Text)); }
    // A copy allocates its own string only when the source is non-empty, because it goes through
    // assign.
    TSparseString(const TSparseString& Other) { assign(Other.str()); }
    // A move hands over the pointer and leaves the source null, so the moved-from member reads as
    // "".
    TSparseString(TSparseString&&) noexcept = default;
    TSparseString& operator=(const TSparseString& Other) {
        if (this != &Other) assign(Other.str());
        return *this;
    }
    TSparseString& operator=(TSparseString&&) noexcept = default;
    TSparseString& operator=(std::string Text) {
        assign(std::move(Text));
        return *this;
    }
    TSparseString& operator=(const char* Text) { return *this = std::string(Text); }
    TSparseString& operator=(std::string_view Text) { return *this = std::string(Text); }

    // A null member answers the shared static empty string. A reference taken from a non-empty
    // member dies once the member is cleared or set to "", because assign then frees the owned
    // string.
    const std::string& str() const { return text_ ? *text_ : Empty(); }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }
    bool empty() const { return !text_; }
    // Since no empty string is ever stored, size() is 0 exactly when empty() is true.
    std::size_t size() const { return text_ ? text_->size() : 0; }
    void clear() { text_.reset(); }

    friend bool operator==(const TSparseString& A, const TSparseString& B) { return A.str() == B.str(); }
    friend bool operator==(const TSparseString& A, std::string_view B) { return A.str() == B; }
    friend std::string operator+(const std::string& A, const TSparseString& B) { return A + B.str(); }
    friend std::string operator+(std::string&& A, const TSparseString& B) { return std::move(A) + B.str(); }
    friend std::string operator+(const char* A, const TSparseString& B) { return A + B.str(); }
    friend std::string operator+(const TSparseString& A, const std::string& B) { return A.str() + B; }
    friend std::string operator+(const TSparseString& A, const char* B) { return A.str() + B; }
    friend std::ostream& operator<<(std::ostream& Out, const TSparseString& S) { return Out << S.str(); }

private:
    static const std::string& Empty() {
        static const std::string empty;
        return empty;
    }
    // An empty text holds nothing, so that empty() is the null test.
    void assign(std::string Text) {
        // Setting "" frees the owned string. A non-empty text is moved into the existing string
        // when there is one, so only the first non-empty assignment allocates.
        if (Text.empty())
            text_.reset();
        else if (text_)
            *text_ = std::move(Text);
        else
            text_ = std::make_unique<std::string>(std::move(Text));
    }

    std::unique_ptr<std::string> text_;
};

} // namespace plat
