#pragma once

// A 3 x 4 matrix of floats held column by column (e00 e10 e20, e01 e11 e21,
// e02 e12 e22, e03 e13 e23): an affine map whose fourth column is the
// offset. Get(row, column) reads element e<row><column>.

struct Matrix3x4f
{
    float m_Data[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

    float Get(int row, int column) const { return m_Data[column * 3 + row]; }
    float& Get(int row, int column) { return m_Data[column * 3 + row]; }
};
