/*
 * Keeps the matrix stacks in static storage and hands out references to them. Depth stays between
 * 1 and 16, because Push and Save check the upper end and Pop the lower, so GetMatrix has a valid
 * top slot.
 */
#include "Runtime/GfxDevice/MatrixStack.h"

#include "Runtime/Core/Log/LogMessage.h"

namespace
{
MatrixStack g_Stacks[kImmediateMatrixStackCount];
MatrixStack g_StereoStacks[2][3];
} // namespace

void MatrixStack::Reset()
{
    m_Depth = 1;
    m_Matrices[0].SetIdentity();
}

bool MatrixStack::Push()
{
    return Push(GetMatrix());
}

bool MatrixStack::Push(const Matrix4x4f& matrix)
{
    if (m_Depth >= kCapacity)
    {
        ORVEX_ERROR("Matrix stack full depth reached");
        return false;
    }
    m_Matrices[m_Depth++] = matrix;
    return true;
}

bool MatrixStack::Pop()
{
    if (m_Depth <= 1)
    {
        ORVEX_ERROR("Matrix stack empty");
        return false;
    }
    --m_Depth;
    return true;
}

// With depth 3 the matrix goes into slot 2 and depth becomes 4. Slot 3 keeps its earlier contents
// until SetMatrix fills it, and Restore brings slot 2 back on top.
bool MatrixStack::Save(const Matrix4x4f& matrix)
{
    if (m_Depth >= kCapacity)
    {
        ORVEX_ERROR("Matrix stack full depth reached");
        return false;
    }
    m_Matrices[m_Depth - 1] = matrix;
    ++m_Depth;
    return true;
}

const Matrix4x4f& MatrixStack::Restore()
{
    Pop();
    return GetMatrix();
}

MatrixStack& GetStereoMatrixStack(int32_t eye, int32_t slot)
{
    // Eye 7 or slot 3 falls back to index 0, so the reference is valid for any input.
    return g_StereoStacks[eye == 1 ? 1 : 0][slot >= 0 && slot < 3 ? slot : 0];
}

MatrixStack& GetImmediateMatrixStack(int32_t which)
{
    return g_Stacks[which >= 0 && which < kImmediateMatrixStackCount ? which : 0];
}

void ResetImmediateMatrixStacks()
{
    for (MatrixStack& stack : g_Stacks)
        stack.Reset();
    for (MatrixStack(&eye)[3] : g_StereoStacks)
        for (MatrixStack& stack : eye)
            stack.Reset();
}
