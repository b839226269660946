#pragma once

// A stack of up to 16 matrices for immediate-mode drawing; the top is slot
// depth - 1. A reset leaves one identity matrix. Pushing onto a full stack
// logs "Matrix stack full depth reached" and popping the last matrix logs
// "Matrix stack empty"; both leave the stack as it was.
//
// The engine keeps four: world, view and projection of immediate-mode
// drawing and one more, all reset at start-up (GetImmediateMatrixStack).
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"

class MatrixStack
{
public:
    static constexpr int32_t kCapacity = 16;

    MatrixStack() { Reset(); }
    void Reset();
    // Pushes a copy of the top (false when full).
    bool Push();
    bool Push(const Matrix4x4f& matrix);
    bool Pop();
    void SetMatrix(const Matrix4x4f& matrix) { m_Matrices[m_Depth - 1] = matrix; }
    const Matrix4x4f& GetMatrix() const { return m_Matrices[m_Depth - 1]; }
    int32_t GetDepth() const { return m_Depth; }

private:
    Matrix4x4f m_Matrices[kCapacity];
    int32_t m_Depth = 1;
};

enum ImmediateMatrixStack : int32_t
{
    kImmediateMatrixWorld = 0,
    kImmediateMatrixView = 1,
    kImmediateMatrixProjection = 2,
    kImmediateMatrixTexture = 3,
    kImmediateMatrixStackCount = 4,
};
MatrixStack& GetImmediateMatrixStack(int32_t which);
void ResetImmediateMatrixStacks();
