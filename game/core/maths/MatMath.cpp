#include "game/core/maths/MatMath.h"

#include <xmmintrin.h>

#include <utility>

#include "game/core/maths/FastMath.h"
#include "game/core/maths/VecMath.h"

namespace kes {

namespace {

// Writes each row with one 16-byte store. The matrix is often read back a row at a time at once (the
// scene node multiplies by the identity it has just written): a row load takes its value straight from
// one store of the same size, where it would have to wait for the row's separate stores to reach the
// cache.
void StoreRows(Matrix4* m, __m128 row0, __m128 row1, __m128 row2, __m128 row3) {
    _mm_storeu_ps(m->m, row0);
    _mm_storeu_ps(m->m + 4, row1);
    _mm_storeu_ps(m->m + 8, row2);
    _mm_storeu_ps(m->m + 12, row3);
}

}  // namespace

void MatMultiply(const Matrix4* a, const Matrix4* b, Matrix4* out) {
    // Row r of the product is b's row r times a, as Vec4MulMat4 forms it: one lane per column,
    // ((b[r][0] a[0][j] + b[r][1] a[1][j]) + b[r][2] a[2][j]) + b[r][3] a[3][j]. Every row is worked
    // out before any is stored, so that out may be a or b.
    const __m128 a0 = _mm_loadu_ps(a->m), a1 = _mm_loadu_ps(a->m + 4);
    const __m128 a2 = _mm_loadu_ps(a->m + 8), a3 = _mm_loadu_ps(a->m + 12);
    __m128 rows[4];
    for (int row = 0; row < 4; ++row) {
        const float* r = &b->m[4 * row];
        __m128 sum = _mm_mul_ps(_mm_set1_ps(r[0]), a0);
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(r[1]), a1));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(r[2]), a2));
        rows[row] = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(r[3]), a3));
    }
    for (int row = 0; row < 4; ++row) _mm_storeu_ps(out->m + 4 * row, rows[row]);
}

void MatTranspose(Matrix4* m) {
    for (int row = 0; row < 4; ++row) {
        for (int column = row + 1; column < 4; ++column) {
            std::swap(m->m[4 * row + column], m->m[4 * column + row]);
        }
    }
}

void MatIdentity(Matrix4* m) {
    StoreRows(m, _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f), _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f), _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f),
              _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f));
}

void MatTranslation(Matrix4* m, float x, float y, float z) {
    StoreRows(m, _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f), _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f), _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f),
              _mm_setr_ps(x, y, z, 1.0f));
}

void MatUniformScale(Matrix4* m, float s) {
    StoreRows(m, _mm_setr_ps(s, 0.0f, 0.0f, 0.0f), _mm_setr_ps(0.0f, s, 0.0f, 0.0f), _mm_setr_ps(0.0f, 0.0f, s, 0.0f),
              _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f));
}

void MatRotationX(Matrix4* m, float angle) {
    const float c = FastCos(angle);
    const float s = FastSin(angle);
    StoreRows(m, _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f), _mm_setr_ps(0.0f, c, s, 0.0f), _mm_setr_ps(0.0f, -s, c, 0.0f),
              _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f));
}

void MatRotationY(Matrix4* m, float angle) {
    const float c = FastCos(angle);
    const float s = FastSin(angle);
    StoreRows(m, _mm_setr_ps(c, 0.0f, -s, 0.0f), _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f), _mm_setr_ps(s, 0.0f, c, 0.0f),
              _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f));
}

void MatRotationZ(Matrix4* m, float angle) {
    const float c = FastCos(angle);
    const float s = FastSin(angle);
    StoreRows(m, _mm_setr_ps(c, -s, 0.0f, 0.0f), _mm_setr_ps(s, c, 0.0f, 0.0f), _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f),
              _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f));
}

}  // namespace kes
