/*
 * Implements the 4x4 matrix: transform setters, projections, products, inverses and batch
 * transforms. Setters overwrite the whole matrix, while Scale, Translate and operator*= multiply
 * on the right, so the added step acts on a point first. The projections look down negative z and
 * map near to -1 and far to +1, the range that ExtractProjectionPlaneVectors relies on. Products
 * and inverses work from local copies or finish reading before they write, so the output may be
 * one of the inputs.
 */
#include "Runtime/Core/Math/Matrix4x4.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <xmmintrin.h>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector4.h"

Matrix4x4f::Matrix4x4f(const float data[16])
{
    std::memcpy(m_Data, data, sizeof(m_Data));
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    // The diagonal sits at elements 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        m_Data[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    for (float& v : m_Data)
        v = 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::FromMatrix3x3f(const Matrix3x3f& m)
{
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
        // Row 3 and column 3 are cleared in the same pass; the corner they share is set after the
        // loop.
        Get(3, c) = 0.0f;
        Get(c, 3) = 0.0f;
    }
    m_Data[15] = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    return SetPositionAndBasis(Vector3f(0.0f, 0.0f, 0.0f), x, y, z);
}

// Writes the axes as rows instead of columns. For orthonormal axes this is the inverse of
// SetBasis, taking world directions into the basis.
Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetIdentity();
    for (int c = 0; c < 3; ++c)
    {
        Get(0, c) = x[c];
        Get(1, c) = y[c];
        Get(2, c) = z[c];
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPositionAndBasis(const Vector3f& p, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    const Vector3f* columns[4] = {&x, &y, &z, &p};
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 3; ++r)
            Get(r, c) = (*columns[c])[r];
        Get(3, c) = c == 3 ? 1.0f : 0.0f;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetIdentity();
    m_Data[0] = s.x;
    m_Data[5] = s.y;
    m_Data[10] = s.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& p)
{
    SetIdentity();
    m_Data[12] = p.x;
    m_Data[13] = p.y;
    m_Data[14] = p.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    // Row 3 is scaled too, which keeps the product right for projection matrices as well as affine
    // ones.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            Get(r, c) *= s[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& p)
{
    // Column 3 becomes M * (p, 1). Columns 0 to 2 are read but not changed, so the update needs no
    // copy.
    for (int r = 0; r < 4; ++r)
        Get(r, 3) += Get(r, 0) * p.x + Get(r, 1) * p.y + Get(r, 2) * p.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& p, const Quaternionf& q)
{
    // The conversion is given the whole matrix, so the translation has to be written after it.
    QuaternionToMatrix4x4(q, *this);
    m_Data[12] = p.x;
    m_Data[13] = p.y;
    m_Data[14] = p.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& p, const Quaternionf& q, const Vector3f& s)
{
    SetTR(p, q);
    // Scaling the columns of the finished rotation gives T * R * S: a point is scaled, then
    // rotated, then moved. The translation column is left alone.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) *= s[c];
    return *this;
}

// The inverse of T * R is R^-1 followed by an offset of -(R^-1 * p). The conjugate equals the
// inverse rotation for a unit quaternion, so q must be normalised. With p = (1, 0, 0) and 90
// degrees about z, R^-1 * p is (0, -1, 0) and the offset is (0, 1, 0).
Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& p, const Quaternionf& q)
{
    QuaternionToMatrix4x4(Conjugate(q), *this);
    // MultiplyVector3 ignores the translation column, so it can be used here before that column is
    // filled.
    Vector3f t = MultiplyVector3(p);
    m_Data[12] = -t.x;
    m_Data[13] = -t.y;
    m_Data[14] = -t.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    // Swaps the six pairs mirrored across the diagonal; elements 0, 5, 10 and 15 stay in place.
    std::swap(m_Data[1], m_Data[4]);
    std::swap(m_Data[2], m_Data[8]);
    std::swap(m_Data[3], m_Data[12]);
    std::swap(m_Data[6], m_Data[9]);
    std::swap(m_Data[7], m_Data[13]);
    std::swap(m_Data[11], m_Data[14]);
    return *this;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& b)
{
    Matrix4x4f tmp;
    MultiplyMatrices4x4(this, &b, &tmp);
    *this = tmp;
    return *this;
}

float Matrix4x4f::GetDeterminant() const
{
    const float* m = m_Data;
    // 2x2 minors of the lower two rows, then cofactor expansion along row 0/1.
    double m00 = m[0], m01 = m[4], m02 = m[8], m03 = m[12];
    double m10 = m[1], m11 = m[5], m12 = m[9], m13 = m[13];
    double m20 = m[2], m21 = m[6], m22 = m[10], m23 = m[14];
    double m30 = m[3], m31 = m[7], m32 = m[11], m33 = m[15];
    // s0 to s5 are the minors of rows 0 and 1 for the column pairs 01, 02, 03, 12, 13, 23, and c0
    // to c5 are those of rows 2 and 3 in the same order. Each s is multiplied by the c of the two
    // other columns, so the indexes add up to 5. Doubles limit the loss when large products
    // cancel.
    double s0 = m00 * m11 - m10 * m01;
    double s1 = m00 * m12 - m10 * m02;
    double s2 = m00 * m13 - m10 * m03;
    double s3 = m01 * m12 - m11 * m02;
    double s4 = m01 * m13 - m11 * m03;
    double s5 = m02 * m13 - m12 * m03;
    double c5 = m22 * m33 - m32 * m23;
    double c4 = m21 * m33 - m31 * m23;
    double c3 = m21 * m32 - m31 * m22;
    double c2 = m20 * m33 - m30 * m23;
    double c1 = m20 * m32 - m30 * m22;
    double c0 = m20 * m31 - m30 * m21;
    return float(s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0);
}

bool Matrix4x4f::IsIdentity(float eps) const
{
    Matrix4x4f identity;
    return MatricesApproximatelyEqual(*this, identity, eps);
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar)
{
    const float kPi = 3.1415927f;
    // Half the field of view in radians: 90 degrees gives about 0.785 and a cotangent of 1.
    float half = fovYDegrees * 0.5f / 360.0f * 2.0f * kPi;
    float cotangent = std::cos(half) / std::sin(half);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    // This must follow SetPerspectiveCotan, which clears the matrix and writes the plain cotangent
    // here. The field of view is therefore vertical, and aspect is width over height.
    Get(0, 0) = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    SetZero();
    // zNear and zFar must differ. With near 1 and far 3, element (2, 2) is -2 and (2, 3) is -3: z
    // = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1 after division by w.
    float depth = zNear - zFar;
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    Get(2, 2) = (zNear + zFar) / depth;
    Get(2, 3) = 2.0f * zNear * zFar / depth;
    Get(3, 2) = -1.0f;
    return *this;
}

// The window is given on the near plane, and an off-centre one ends up in column 2, where it is
// multiplied by z. Note the argument order: top comes before bottom here, but after it in
// SetOrtho.
Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float top, float bottom, float zNear, float zFar)
{
    SetZero();
    float width = right - left;
    float height = top - bottom;
    float depth = zFar - zNear;
    Get(0, 0) = 2.0f * zNear / width;
    Get(0, 2) = (right + left) / width;
    Get(1, 1) = 2.0f * zNear / height;
    Get(1, 2) = (top + bottom) / height;
    Get(2, 2) = -(zFar + zNear) / depth;
    Get(2, 3) = -2.0f * zFar * zNear / depth;
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    float width = right - left;
    float height = top - bottom;
    // Row 3 stays (0, 0, 0, 1), so depth is linear: with near 1 and far 3, z' = -z - 2, which
    // takes -1 to -1 and -3 to 1.
    float depth = zFar - zNear;
    Get(0, 0) = 2.0f / width;
    Get(0, 3) = -(left + right) / width;
    Get(1, 1) = 2.0f / height;
    Get(1, 3) = -(bottom + top) / height;
    Get(2, 2) = -2.0f / depth;
    Get(2, 3) = -(zNear + zFar) / depth;
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::AdjustDepthRange(float oldNear, float newNear, float newFar)
{
    // An affine bottom row marks an orthographic matrix. Its x and y terms do not depend on the
    // near plane, so replacing the two depth terms is enough.
    if (Get(3, 0) == 0.0f && Get(3, 1) == 0.0f && Get(3, 2) == 0.0f && Get(3, 3) == 1.0f)
    {
        Get(2, 2) = -2.0f / (newFar - newNear);
        Get(2, 3) = -(newNear + newFar) / (newFar - newNear);
        return *this;
    }
    // A perspective window grows in proportion to the near distance, so k carries the old window
    // to the new near plane and keeps the view angles. oldNear must not be zero.
    float k = newNear / oldNear;
    // Element (0, 2) is (right + left) / width, so adding 1 and halving gives right / width. For
    // left -1, right 3 and near 1 it is 0.5 and centerX is 0.75; moving near to 2 gives width 8,
    // right 6 and left -2.
    float centerX = (Get(0, 2) + 1.0f) * 0.5f;
    float centerY = (Get(1, 2) + 1.0f) * 0.5f;
    float width = 2.0f * oldNear / Get(0, 0) * k;
    float height = 2.0f * oldNear / Get(1, 1) * k;
    float right = centerX * width;
    float left = (centerX - 1.0f) * width;
    float top = centerY * height;
    float bottom = (centerY - 1.0f) * height;
    return SetFrustum(left, right, top, bottom, newNear, newFar);
}

namespace
{
// Indexed by memory element, so the names run down the columns: element 4 is row 0, column 1,
// "e01".
const char* const kMatrixFieldNames[16] = {"e00", "e10", "e20", "e30", "e01", "e11", "e21", "e31",
                                           "e02", "e12", "e22", "e32", "e03", "e13", "e23", "e33"};
}

const char* GetMatrixFieldName(int elementIndex)
{
    return (elementIndex >= 0 && elementIndex < 16) ? kMatrixFieldNames[elementIndex] : nullptr;
}

int GetMatrixElementOfField(int fieldOrder)
{
    // Fields run row by row: field k is row k / 4, column k % 4.
    int row = fieldOrder / 4;
    // For example, field 6 is row 1, column 2, stored in element 9, whose name is "e12".
    int column = fieldOrder % 4;
    return column * 4 + row;
}

namespace
{
void MultiplyMatrices4x4Kernel(const float* a, const float* b, float* out)
{
    // Aligned loads and stores need 16-byte aligned pointers. A result column is the sum of a's
    // columns weighted by the matching column of b.
    __m128 a0 = _mm_load_ps(a + 0);
    __m128 a1 = _mm_load_ps(a + 4);
    __m128 a2 = _mm_load_ps(a + 8);
    __m128 a3 = _mm_load_ps(a + 12);
    for (int c = 0; c < 4; ++c)
    {
        const float* bc = b + c * 4;
        __m128 r = _mm_mul_ps(a0, _mm_set1_ps(bc[0]));
        r = _mm_add_ps(r, _mm_mul_ps(a1, _mm_set1_ps(bc[1])));
        r = _mm_add_ps(r, _mm_mul_ps(a2, _mm_set1_ps(bc[2])));
        r = _mm_add_ps(r, _mm_mul_ps(a3, _mm_set1_ps(bc[3])));
        // This column is stored while later columns of b are still to be read, so out must not
        // overlap b.
        _mm_store_ps(out + c * 4, r);
    }
}
} // namespace

void MultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out)
{
    // Matrix4x4f does not promise 16-byte alignment, so the operands go through aligned buffers.
    // The separate result buffer is also what allows out to be a or b.
    alignas(16) float ta[16];
    alignas(16) float tb[16];
    alignas(16) float tr[16];
    std::memcpy(ta, a->m_Data, sizeof(ta));
    std::memcpy(tb, b->m_Data, sizeof(tb));
    MultiplyMatrices4x4Kernel(ta, tb, tr);
    std::memcpy(out->m_Data, tr, sizeof(tr));
}

void MultiplyMatrices4x4Scalar(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out)
{
    Matrix4x4f ta = *a;
    Matrix4x4f tb = *b;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->Get(r, c) = ta.Get(r, 0) * tb.Get(0, c) + ta.Get(r, 1) * tb.Get(1, c) + ta.Get(r, 2) * tb.Get(2, c) +
                             ta.Get(r, 3) * tb.Get(3, c);
}

void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // The copies keep the inputs intact while out is written element by element.
    Matrix4x4f ta = a;
    Matrix4x4f tb = b;
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            out.Get(r, c) = ta.Get(r, 0) * tb.Get(0, c) + ta.Get(r, 1) * tb.Get(1, c) + ta.Get(r, 2) * tb.Get(2, c);
        // Row 3 of both inputs is taken as (0, 0, 0, 1) and not read, hence a's own translation is
        // added unscaled.
        out.Get(r, 3) =
            ta.Get(r, 0) * tb.Get(0, 3) + ta.Get(r, 1) * tb.Get(1, 3) + ta.Get(r, 2) * tb.Get(2, 3) + ta.Get(r, 3);
    }
    out.Get(3, 0) = 0.0f;
    out.Get(3, 1) = 0.0f;
    out.Get(3, 2) = 0.0f;
    out.Get(3, 3) = 1.0f;
}

bool MatricesApproximatelyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float eps)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= eps))
            return false;
    return true;
}

namespace
{
// Subtracts m * pivot row from row over columns [from, 8); the identity half
// skips entries where the pivot row holds 0.
void EliminateRow(const float* pivot, float* row, float m, int from)
{
    // Entries left of from keep stale values; later steps treat them as zero and do not read them.
    for (int j = from; j < 4; ++j)
        row[j] -= m * pivot[j];
    for (int j = 4; j < 8; ++j)
        if (pivot[j] != 0.0f)
            row[j] -= m * pivot[j];
}

void SwapIfLarger(float*& lower, float*& upper, int column)
{
    // Exchanges the row pointers, not the data. Equal magnitudes keep their order.
    if (std::fabs(lower[column]) > std::fabs(upper[column]))
        std::swap(lower, upper);
}

void ScaleRow(float* row, float s)
{
    for (int j = 0; j < 8; ++j)
        row[j] *= s;
}

// row -= row[column] * source, over the right half and the remaining left
// entries (source is already reduced to a unit entry at column).
void RemoveColumn(float* row, const float* source, int column)
{
    // The other left entries need no update, since the source row counts as zero there by the time
    // it is used.
    float m = row[column];
    for (int j = 4; j < 8; ++j)
        row[j] -= m * source[j];
    row[column] = 0.0f;
}
} // namespace

// Gauss-Jordan elimination on the 4x8 matrix [in | identity]. Once the left half is reduced to the
// identity, the right half holds the inverse.
bool InvertMatrix4x4Full(const float* in, float* out)
{
    float wtmp[4][8];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            // Rows are gathered from column-major input. All of in is read here, before out is
            // touched, which is what permits inverting in place.
            wtmp[r][c] = in[c * 4 + r];
            wtmp[r][4 + c] = r == c ? 1.0f : 0.0f;
        }
    }
    float* r0 = wtmp[0];
    float* r1 = wtmp[1];
    float* r2 = wtmp[2];
    float* r3 = wtmp[3];

    bool ok = false;
    // Runs once; a break on a zero pivot leaves ok false and goes straight to the failure path.
    do
    {
        // Three swaps from the bottom up carry the entry of largest magnitude to r0: for 1, 2, 3,
        // 4, the 4 moves to r2, r1 and then r0. Dividing by the largest pivot keeps the
        // multipliers at 1 or below in magnitude.
        SwapIfLarger(r3, r2, 0);
        SwapIfLarger(r2, r1, 0);
        SwapIfLarger(r1, r0, 0);
        if (r0[0] == 0.0f)
            break;
        EliminateRow(r0, r1, r1[0] / r0[0], 1);
        EliminateRow(r0, r2, r2[0] / r0[0], 1);
        EliminateRow(r0, r3, r3[0] / r0[0], 1);

        SwapIfLarger(r3, r2, 1);
        SwapIfLarger(r2, r1, 1);
        if (r1[1] == 0.0f)
            break;
        EliminateRow(r1, r2, r2[1] / r1[1], 2);
        EliminateRow(r1, r3, r3[1] / r1[1], 2);

        SwapIfLarger(r3, r2, 2);
        if (r2[2] == 0.0f)
            break;
        EliminateRow(r2, r3, r3[2] / r2[2], 3);
        if (r3[3] == 0.0f)
            break;

        // Back substitution runs from the last row up. A row must be cleared to its right and
        // scaled to a unit pivot before it serves as a source for the rows above, so this order
        // matters.
        ScaleRow(r3, 1.0f / r3[3]);
        RemoveColumn(r2, r3, 3);
        ScaleRow(r2, 1.0f / r2[2]);
        RemoveColumn(r1, r3, 3);
        RemoveColumn(r0, r3, 3);
        RemoveColumn(r1, r2, 2);
        ScaleRow(r1, 1.0f / r1[1]);
        RemoveColumn(r0, r2, 2);
        RemoveColumn(r0, r1, 1);
        ScaleRow(r0, 1.0f / r0[0]);
        ok = true;
    } while (false);

    if (!ok)
    {
        for (int i = 0; i < 16; ++i)
            out[i] = 0.0f;
        return false;
    }
    // The pointers, not the rows of wtmp, give the final order: r0 holds the pivot of column 0 and
    // so row 0 of the inverse.
    const float* rows[4] = {r0, r1, r2, r3};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[c * 4 + r] = rows[r][4 + c];
    return true;
}

bool InvertMatrix3x4(const float* in, float* out)
{
#define M(r, c) in[(c)*4 + (r)]
    // The six products of the 3x3 determinant are summed by sign, positive and negative apart, and
    // combined in a single addition.
    float pos = 0.0f, neg = 0.0f, t;
    t = M(0, 0) * M(1, 1) * M(2, 2);
    (t >= 0.0f ? pos : neg) += t;
    t = M(1, 0) * M(2, 1) * M(0, 2);
    (t >= 0.0f ? pos : neg) += t;
    t = M(2, 0) * M(0, 1) * M(1, 2);
    (t >= 0.0f ? pos : neg) += t;
    t = -M(2, 0) * M(1, 1) * M(0, 2);
    (t >= 0.0f ? pos : neg) += t;
    t = -M(1, 0) * M(0, 1) * M(2, 2);
    (t >= 0.0f ? pos : neg) += t;
    t = -M(0, 0) * M(2, 1) * M(1, 2);
    (t >= 0.0f ? pos : neg) += t;
    float det = pos + neg;

    // Rejects a determinant below about 3.2e-13 in magnitude. A uniform scale of 1e-4 (determinant
    // 1e-12) passes, while 5e-5 (1.25e-13) fails.
    if (det * det < 1e-25f)
    {
        for (int i = 0; i < 16; ++i)
            out[i] = 0.0f;
        return false;
    }
    float inv = 1.0f / det;
    float r[3][3];
    // The transposed cofactors divided by the determinant, indexed as r[row][column].
    r[0][0] = (M(1, 1) * M(2, 2) - M(2, 1) * M(1, 2)) * inv;
    r[0][1] = -(M(0, 1) * M(2, 2) - M(2, 1) * M(0, 2)) * inv;
    r[0][2] = (M(0, 1) * M(1, 2) - M(1, 1) * M(0, 2)) * inv;
    r[1][0] = -(M(1, 0) * M(2, 2) - M(2, 0) * M(1, 2)) * inv;
    r[1][1] = (M(0, 0) * M(2, 2) - M(2, 0) * M(0, 2)) * inv;
    r[1][2] = -(M(0, 0) * M(1, 2) - M(1, 0) * M(0, 2)) * inv;
    r[2][0] = (M(1, 0) * M(2, 1) - M(2, 0) * M(1, 1)) * inv;
    r[2][1] = -(M(0, 0) * M(2, 1) - M(2, 0) * M(0, 1)) * inv;
    r[2][2] = (M(0, 0) * M(1, 1) - M(1, 0) * M(0, 1)) * inv;
    // The translation is read before out is written, so both may be the same matrix.
    float tx = M(0, 3), ty = M(1, 3), tz = M(2, 3);
#undef M
    for (int row = 0; row < 3; ++row)
    {
        for (int c = 0; c < 3; ++c)
            out[c * 4 + row] = r[row][c];
        // The inverse offset is the old translation run through the inverted 3x3 part and negated.
        out[12 + row] = -(r[row][0] * tx + r[row][1] * ty + r[row][2] * tz);
    }
    out[3] = 0.0f;
    out[7] = 0.0f;
    out[11] = 0.0f;
    out[15] = 1.0f;
    return true;
}

// Compares the lengths of the three axis columns, so rotation does not matter and a mirrored axis
// counts as unscaled. A scale of (2, 2, 2) is uniform, (1, 2, 1) is non-uniform.
int ClassifyMatrixScale(const Matrix4x4f& m, float eps)
{
    float len[3];
    for (int c = 0; c < 3; ++c)
        len[c] = m.Get(0, c) * m.Get(0, c) + m.Get(1, c) * m.Get(1, c) + m.Get(2, c) * m.Get(2, c);
    float lo = std::fmin(std::fmin(len[0], len[1]), len[2]);
    float hi = std::fmax(std::fmax(len[0], len[1]), len[2]);
    // Here eps applies to squared lengths, but below to the ratio of lengths. It must be positive
    // for a uniform scale to be recognised, as that ratio is 1 and the test is strict.
    if (lo < 1.0f - eps || hi > 1.0f + eps)
    {
        // A collapsed axis would make the ratio below divide by zero.
        if (lo == 0.0f)
            return kNonUniformScaleTransform;
        if (std::sqrt(hi) / std::sqrt(lo) < 1.0f + eps)
            return kUniformScaleTransform;
        return kNonUniformScaleTransform;
    }
    return kNoScaleTransform;
}

void TransformDirections(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        // All four inputs are loaded before the first store, so in and out may be the same array.
        // With 6 vectors, one block runs and the last loop handles 2.
        Vector3f v0 = in[i], v1 = in[i + 1], v2 = in[i + 2], v3 = in[i + 3];
        out[i] = m.MultiplyVector3(v0);
        out[i + 1] = m.MultiplyVector3(v1);
        out[i + 2] = m.MultiplyVector3(v2);
        out[i + 3] = m.MultiplyVector3(v3);
    }
    for (; i < count; ++i)
        out[i] = m.MultiplyVector3(in[i]);
}

namespace
{
// Strides are byte distances between elements. The flag picks point or direction transform at
// compile time.
template<bool kWithTranslation>
void TransformStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count)
{
    const char* src = static_cast<const char*>(in);
    char* dst = static_cast<char*>(out);
    for (int i = 0; i < count; ++i)
    {
        Vector3f v;
        // memcpy allows unaligned elements inside interleaved data, and bytes between the output
        // vectors are left as they were.
        std::memcpy(&v, src + size_t(i) * inStride, sizeof(v));
        Vector3f r = kWithTranslation ? m.MultiplyPoint3(v) : m.MultiplyVector3(v);
        std::memcpy(dst + size_t(i) * outStride, &r, sizeof(r));
    }
}
} // namespace

void TransformDirectionsStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count)
{
    TransformStrided<false>(m, in, inStride, out, outStride, count);
}

void TransformPointsStrided(const Matrix4x4f& m, const void* in, int inStride, void* out, int outStride, int count)
{
    TransformStrided<true>(m, in, inStride, out, outStride, count);
}

void ExtractProjectionPlaneVectors(const Matrix4x4f& m, Vector4f outPlanes[6])
{
    const auto row = [&](int r) { return Vector4f(m.Get(r, 0), m.Get(r, 1), m.Get(r, 2), m.Get(r, 3)); };
    const Vector4f r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    const Vector4f rows[3] = {r0, r1, r2};
    for (int i = 0; i < 6; ++i)
    {
        const Vector4f& r = rows[i / 2];
        // A point is inside the clip volume when -w <= x, y, z <= w, so the planes are row 3 plus
        // and minus rows 0, 1 and 2. Index 0 is w + x >= 0 (left), index 3 is w - y >= 0 (top).
        const float sign = (i & 1) ? -1.0f : 1.0f;
        const Vector3f normal(r3.x + sign * r.x, r3.y + sign * r.y, r3.z + sign * r.z);
        // Dividing all four terms by the normal's length keeps the plane and turns the last term
        // into a true distance. The normal must not be zero.
        const float inverseLength = 1.0f / Magnitude(normal);
        outPlanes[i] = Vector4f(normal.x * inverseLength, normal.y * inverseLength, normal.z * inverseLength,
                                (r3.w + sign * r.w) * inverseLength);
    }
}
