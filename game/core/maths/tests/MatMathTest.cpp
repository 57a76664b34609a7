/*
 * Tests the 4x4 matrix builders and products in the row-vector layout, where a vector times a
 * matrix gives out.x = v.x*e[0] + v.y*e[4] + v.z*e[8] + v.w*e[12] and the translation sits in
 * elements 12 to 14. MatMultiply(a, b, out) is shown to apply b first and then a, to give the same
 * result when out is also an input, and, like Vec4MulMat4, to match plain scalar loops bit for bit
 * in nearest and toward-zero rounding. The fixture builds the trig tables, whose FastSin and
 * FastCos values the rotation matrices are checked against, then two matrices that do not commute.
 */
#include "game/core/maths/MatMath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "game/core/maths/FastMath.h"
#include "game/core/maths/VecMath.h"

namespace kes {
namespace {

class MatMathTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitTrigTables();
        // Two matrices that do not commute: a turn about z with a shift, and a stretch with a shift.
        MatRotationZ(&first_, 0.6f);
        // A shift of (5, -1, 0) in the translation row.
        first_.m[12] = 5.0f;
        first_.m[13] = -1.0f;
        // Scale 3 with a shift of (2, 0, 7).
        MatUniformScale(&second_, 3.0f);
        second_.m[12] = 2.0f;
        second_.m[14] = 7.0f;
    }

    // Row vector times matrix, as the game applies a transform.
    static Vec4 Apply(const Matrix4& m, const Vec4& v) {
        Vec4 out;
        Vec4MulMat4(&m, &v, &out);
        return out;
    }

    static void ExpectSameMatrix(const Matrix4& actual, const Matrix4& expected) {
        for (int i = 0; i < 16; ++i) {
            // Exact equality: the compared matrices come from the same arithmetic.
            EXPECT_EQ(actual.m[i], expected.m[i]) << "element " << i;
        }
    }

    Matrix4 first_;
    Matrix4 second_;
};

TEST_F(MatMathTest, ProductAppliesTheSecondArgumentFirst) {
    Matrix4 product;
    // product is second_ times first_, so a point goes through second_ and then first_.
    MatMultiply(&first_, &second_, &product);
    const Vec4 points[] = {{1, 2, 3, 1}, {-4, 0.5f, 2, 1}, {0, 0, 0, 1}, {1, 1, 0, 0}};
    for (const Vec4& p : points) {
        const Vec4 stepwise = Apply(first_, Apply(second_, p));
        const Vec4 direct = Apply(product, p);
        EXPECT_NEAR(direct.x, stepwise.x, 1e-5f);
        EXPECT_NEAR(direct.y, stepwise.y, 1e-5f);
        EXPECT_NEAR(direct.z, stepwise.z, 1e-5f);
        EXPECT_NEAR(direct.w, stepwise.w, 1e-5f);
    }
    // The other order gives a different matrix.
    Matrix4 reversed;
    MatMultiply(&second_, &first_, &reversed);
    // product's x shift is 2*cos(0.6) + 5, about 6.65, while reversed gives 5*3 + 2 = 17.
    EXPECT_NE(reversed.m[12], product.m[12]);
}

// Each input may also be the output; the result must equal the product written to a separate
// matrix.
TEST_F(MatMathTest, ProductIntoEitherInputEqualsTheSeparateProduct) {
    Matrix4 expected;
    MatMultiply(&first_, &second_, &expected);

    Matrix4 intoFirst = first_;
    MatMultiply(&intoFirst, &second_, &intoFirst);
    ExpectSameMatrix(intoFirst, expected);

    Matrix4 intoSecond = second_;
    MatMultiply(&first_, &intoSecond, &intoSecond);
    ExpectSameMatrix(intoSecond, expected);

    Matrix4 squared;
    MatMultiply(&first_, &first_, &squared);
    Matrix4 squaredInPlace = first_;
    // All three arguments the same matrix.
    MatMultiply(&squaredInPlace, &squaredInPlace, &squaredInPlace);
    ExpectSameMatrix(squaredInPlace, squared);
}

TEST_F(MatMathTest, BuildersPlaceTheirValuesInTheRowVectorLayout) {
    Matrix4 m;
    MatTranslation(&m, 1.0f, 2.0f, 3.0f);
    const Vec4 moved = Apply(m, {10, 20, 30, 1});
    EXPECT_EQ(moved.x, 11.0f);
    EXPECT_EQ(moved.y, 22.0f);
    EXPECT_EQ(moved.z, 33.0f);
    const Vec4 direction = Apply(m, {10, 20, 30, 0});  // directions are not moved
    EXPECT_EQ(direction.x, 10.0f);

    // Transposing moves the shift into the last column and leaves element 12 zero.
    MatTranspose(&m);
    EXPECT_EQ(m.m[3], 1.0f);
    EXPECT_EQ(m.m[7], 2.0f);
    EXPECT_EQ(m.m[11], 3.0f);
    EXPECT_EQ(m.m[12], 0.0f);
    // A second transpose must give back the translation exactly.
    MatTranspose(&m);
    Matrix4 translation;
    MatTranslation(&translation, 1.0f, 2.0f, 3.0f);
    ExpectSameMatrix(m, translation);

    MatUniformScale(&m, 2.5f);
    const Vec4 scaled = Apply(m, {1, -2, 4, 1});
    EXPECT_EQ(scaled.x, 2.5f);
    EXPECT_EQ(scaled.y, -5.0f);
    EXPECT_EQ(scaled.z, 10.0f);
    EXPECT_EQ(scaled.w, 1.0f);

    Matrix4 identity;
    MatIdentity(&identity);
    // The identity on either side must leave the matrix bit-for-bit unchanged.
    MatMultiply(&first_, &identity, &m);
    ExpectSameMatrix(m, first_);
}

// Every element of each builder's matrix, bit for bit (the zeros positive): the builders write whole
// rows at once, which must leave the layout and the values as element-by-element writes would.
TEST_F(MatMathTest, BuildersWriteEveryElementExactly) {
    // Compares bits, so a -0 where +0 is expected counts as a mismatch.
    const auto expectBits = [](const Matrix4& m, const float (&expected)[16], const char* name) {
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(std::bit_cast<uint32_t>(m.m[i]), std::bit_cast<uint32_t>(expected[i])) << name << " element " << i;
    };
    for (const float angle : {0.0f, 0.6f, -2.5f, 3.0f}) {
        const float c = FastCos(angle), s = FastSin(angle);
        Matrix4 m;
        // Filled with NaN first so that any element a builder skips shows up.
        for (float& e : m.m) e = std::numeric_limits<float>::quiet_NaN();
        MatIdentity(&m);
        expectBits(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "identity");
        // 1e30 checks that large values are stored untouched.
        MatTranslation(&m, angle, -7.0f, 1e30f);
        expectBits(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, angle, -7.0f, 1e30f, 1}, "translation");
        MatUniformScale(&m, angle);
        expectBits(m, {angle, 0, 0, 0, 0, angle, 0, 0, 0, 0, angle, 0, 0, 0, 0, 1}, "scale");
        MatRotationX(&m, angle);
        expectBits(m, {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}, "rotation x");
        MatRotationY(&m, angle);
        expectBits(m, {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}, "rotation y");
        MatRotationZ(&m, angle);
        expectBits(m, {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "rotation z");
    }
}

// A builder, a point, and where a quarter turn must take it.
struct QuarterTurnCase {
    const char* name;
    void (*build)(Matrix4*, float);
    Vec4 in;
    Vec4 out;
};

TEST_F(MatMathTest, QuarterTurnsMoveTheAxesAsTheGameExpects) {
    const QuarterTurnCase cases[] = {
        {"x", MatRotationX, {0, 1, 0, 1}, {0, 0, 1, 1}},
        {"y", MatRotationY, {0, 0, 1, 1}, {1, 0, 0, 1}},
        {"z", MatRotationZ, {1, 0, 0, 1}, {0, -1, 0, 1}},  // heading sense: x turns to -y
    };
    for (const QuarterTurnCase& c : cases) {
        Matrix4 m;
        // pi/2 rounded to float; the tolerance allows for the table's quarter-turn entries not
        // being exact zeros.
        c.build(&m, 1.5707964f);
        const Vec4 turned = Apply(m, c.in);
        EXPECT_NEAR(turned.x, c.out.x, 1e-6f) << c.name;
        EXPECT_NEAR(turned.y, c.out.y, 1e-6f) << c.name;
        EXPECT_NEAR(turned.z, c.out.z, 1e-6f) << c.name;
        EXPECT_EQ(turned.w, 1.0f) << c.name;
    }
}

// The scalar forms the lane versions stand for: each element's products added in row order.
Vec4 ScalarVec4MulMat4(const Matrix4& m, const Vec4& v) {
    const float* e = m.m;
    return {v.x * e[0] + v.y * e[4] + v.z * e[8] + v.w * e[12], v.x * e[1] + v.y * e[5] + v.z * e[9] + v.w * e[13],
            v.x * e[2] + v.y * e[6] + v.z * e[10] + v.w * e[14], v.x * e[3] + v.y * e[7] + v.z * e[11] + v.w * e[15]};
}

Matrix4 ScalarMatMultiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 product;
    for (int row = 0; row < 4; ++row) {
        // Row r of b as a row vector times a gives row r of the product, which is b times a.
        const Vec4 r = ScalarVec4MulMat4(a, {b.m[4 * row], b.m[4 * row + 1], b.m[4 * row + 2], b.m[4 * row + 3]});
        product.m[4 * row] = r.x;
        product.m[4 * row + 1] = r.y;
        product.m[4 * row + 2] = r.z;
        product.m[4 * row + 3] = r.w;
    }
    return product;
}

// Ordinary values mostly, now and then a zero of either sign, a tiny or huge one, an infinity or NaN.
float RandomElement(uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    const uint32_t pick = *state >> 24;
    // 20 bits of the state scaled to [-1, 1).
    const float unit = static_cast<float>((*state >> 4) & 0xFFFFF) / 1048576.0f * 2.0f - 1.0f;
    if (pick < 200) return unit * 50.0f;
    if (pick < 210) return pick & 1 ? 0.0f : -0.0f;
    if (pick < 220) return unit * 1e-39f;
    if (pick < 235) return unit * 3e38f;
    if (pick < 240) return 1.0f;
    if (pick < 250) return pick & 1 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return std::numeric_limits<float>::quiet_NaN();
}

// The same bits, or NaN both (whose payload the scalar form leaves to the compiler's operand order).
bool SameFloat(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

TEST(MatMathLanes, ProductsMatchTheScalarFormsBitForBitInEitherRounding) {
    // The state runs on across both modes, so toward-zero rounding gets different matrices than
    // nearest.
    uint32_t state = 12345;
    for (const int mode : {FE_TONEAREST, FE_TOWARDZERO}) {
        const int saved = std::fegetround();
        // Set and restored by hand around each mode's cases; a failing ASSERT returns before the
        // restore.
        std::fesetround(mode);
        for (int n = 0; n < 20000; ++n) {
            Matrix4 a, b;
            for (float& e : a.m) e = RandomElement(&state);
            for (float& e : b.m) e = RandomElement(&state);
            const Vec4 v{RandomElement(&state), RandomElement(&state), RandomElement(&state), RandomElement(&state)};
            const Vec4 expected = ScalarVec4MulMat4(a, v);
            Vec4 got;
            Vec4MulMat4(&a, &v, &got);
            ASSERT_TRUE(SameFloat(got.x, expected.x) && SameFloat(got.y, expected.y) && SameFloat(got.z, expected.z) &&
                        SameFloat(got.w, expected.w))
                << "case " << n;
            const Matrix4 product = ScalarMatMultiply(a, b);
            Matrix4 lanes;
            MatMultiply(&a, &b, &lanes);
            for (int i = 0; i < 16; ++i) ASSERT_TRUE(SameFloat(lanes.m[i], product.m[i])) << "case " << n << " element " << i;
        }
        std::fesetround(saved);
    }
}

}  // namespace
}  // namespace kes
