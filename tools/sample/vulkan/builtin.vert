#version 450
// The vertex stage of the built-in shaders: object position through the
// per-draw matrices.
layout(set = 0, binding = 0, std140) uniform OrvexPerDraw
{
    mat4 orvex_ObjectToWorld;
    mat4 orvex_MatrixVP;
};
layout(location = 0) in vec3 in_Position;
void main()
{
    gl_Position = orvex_MatrixVP * (orvex_ObjectToWorld * vec4(in_Position, 1.0));
    // Vulkan's clip space has y pointing down the framebuffer: the programs
    // turn it, so the device draws as the other back ends do (+y up on the
    // back buffer). Its depth runs from 0 to 1, reversed on this device (1 at
    // the near plane), where the engine's projections give -1 to 1: the
    // program turns it too, as the device's depth tests and clears expect.
    gl_Position.y = -gl_Position.y;
    gl_Position.z = 0.5 * (gl_Position.w - gl_Position.z);
}
