#pragma once
// For the tests that hold a fast path to the plain working it stands for, bit for bit: a float's bits,
// a comparison that lets any NaN match any NaN, and the rounding mode switched for one scope.
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>

namespace kes::test {

inline uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

// Bit for bit; any NaN matches any NaN (which of two NaN operands an operation passes on may depend on
// the order the compiler gave them).
inline bool SameBits(float a, float b) { return Bits(a) == Bits(b) || (std::isnan(a) && std::isnan(b)); }

// Switches the rounding mode for one scope, as a frame does.
class RoundingScope {
public:
    explicit RoundingScope(int mode) : saved_(std::fegetround()) { std::fesetround(mode); }
    ~RoundingScope() { std::fesetround(saved_); }
    RoundingScope(const RoundingScope&) = delete;
    RoundingScope& operator=(const RoundingScope&) = delete;

private:
    int saved_;
};

}  // namespace kes::test
