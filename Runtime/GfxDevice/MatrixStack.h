#pragma once

// A stack of up to 16 matrices for immediate-mode drawing; the top is slot
// depth - 1. A reset leaves one identity matrix. Pushing onto a full stack
// logs "Matrix stack full depth reached" and popping the last matrix logs
// "Matrix stack empty"; both leave the stack as it was.
//
// The engine keeps four: world, view and projection of immediate-mode
// drawing and one more, all reset at start-up (GetImmediateMatrixStack).
// The GL matrix stacks of scripts save and restore the device's matrices on
// the first three, and each stereo eye's matrices of kinds 0, 1 and 4 on six
// more (GetStereoMatrixStack), with Save and Restore: Save stores the value
// in the top slot and then deepens the stack, Restore makes it shallower and
// answers the top slot, which a refused Restore answers unchanged.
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
    // Save and restore (see above); false when refused (logged).
    bool Save(const Matrix4x4f& matrix);
    const Matrix4x4f& Restore();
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
// Eye 0 or 1, slot 0..2 for the stereo matrix kinds 0, 1 and 4.
MatrixStack& GetStereoMatrixStack(int32_t eye, int32_t slot);
// Resets the immediate and the stereo stacks.
void ResetImmediateMatrixStacks();
