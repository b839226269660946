/*
 * Determinants, inverses and products of 4 x 4 matrices held row after row. Inversion takes a
 * short path when the last row is exactly 0, 0, 0, 1; otherwise it builds all sixteen cofactors
 * from Minor, which the determinant also uses.
 */
#include "Runtime/Occlusion/OcclusionMath.h"

namespace
{
float At(const float m[16], int row, int column)
{
    return m[row * 4 + column];
}

// The 3 x 3 determinant of m without row r and column c.
float Minor(const float m[16], int r, int c)
{
    // The two loops list the rows and columns that remain, in order: r = 1 leaves rows 0, 2 and 3.
    int rows[3], columns[3];
    for (int i = 0, k = 0; i < 4; ++i)
        if (i != r)
            rows[k++] = i;
    for (int j = 0, k = 0; j < 4; ++j)
        if (j != c)
            columns[k++] = j;
    auto e = [&](int i, int j) { return At(m, rows[i], columns[j]); };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}
} // namespace

float Determinant4x4(const float m[16])
{
    // Expands along row 0, where the cofactor signs run +, -, +, -.
    float determinant = 0.0f;
    for (int c = 0; c < 4; ++c)
    {
        const float cofactor = ((c & 1) != 0 ? -1.0f : 1.0f) * Minor(m, 0, c);
        determinant += At(m, 0, c) * cofactor;
    }
    return determinant;
}

void InvertMatrix4x4InPlace(float m[16])
{
    if (m[12] == 0.0f && m[13] == 0.0f && m[14] == 0.0f && m[15] == 1.0f)
    {
        // Affine: the 3 x 3 block by cofactors, then the translation.
        const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
        const float c00 = e * i - f * h, c01 = -(d * i - f * g), c02 = d * h - e * g;
        const float c10 = -(b * i - c * h), c11 = a * i - c * g, c12 = -(a * h - b * g);
        const float c20 = b * f - c * e, c21 = -(a * f - c * d), c22 = a * e - b * d;
        const float determinant = a * c00 + b * c01 + c * c02;
        // The cofactors go in transposed: c10 belongs to row 1, column 0 of the source but lands
        // in row 0, column 1.
        const float inverse[9] = {c00 / determinant, c10 / determinant, c20 / determinant,
                                  c01 / determinant, c11 / determinant, c21 / determinant,
                                  c02 / determinant, c12 / determinant, c22 / determinant};
        // Saved first because the loop overwrites m[3], m[7] and m[11] while later rows still need
        // them. The new translation is minus the inverse block times the old one: a scale of 2
        // with an x offset of 4 becomes a scale of 0.5 with an offset of -2.
        const float t[3] = {m[3], m[7], m[11]};
        for (int r = 0; r < 3; ++r)
        {
            m[r * 4 + 0] = inverse[r * 3 + 0];
            m[r * 4 + 1] = inverse[r * 3 + 1];
            m[r * 4 + 2] = inverse[r * 3 + 2];
            m[r * 4 + 3] = -(inverse[r * 3 + 0] * t[0] + inverse[r * 3 + 1] * t[1] + inverse[r * 3 + 2] * t[2]);
        }
        return;
    }
    // Needs its own array, since every Minor call reads the unchanged m.
    float adjugate[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            // The inverse's (r, c) is the cofactor of (c, r).
            adjugate[r * 4 + c] = (((r + c) & 1) != 0 ? -1.0f : 1.0f) * Minor(m, c, r);
    // Row 0 of m times column 0 of the adjugate, which holds row 0's cofactors, so no minor is
    // computed again.
    float determinant = 0.0f;
    for (int c = 0; c < 4; ++c)
        determinant += m[c] * adjugate[c * 4];
    for (int k = 0; k < 16; ++k)
        m[k] = determinant == 1.0f ? adjugate[k] : adjugate[k] / determinant;
}

void MultiplyMatrix4x4Rows(const float a[16], const float b[16], float out[16])
{
    // With points as columns, as the callers' row-times-point sums have them, the product applies
    // b first and then a.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r * 4 + c] =
                a[r * 4 + 0] * b[c] + a[r * 4 + 1] * b[4 + c] + a[r * 4 + 2] * b[8 + c] + a[r * 4 + 3] * b[12 + c];
}
