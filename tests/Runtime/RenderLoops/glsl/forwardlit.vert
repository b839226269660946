#version 450
// The cube checks' object passes (the lit cube's forward base pass, the
// G-buffer's deferred pass): the position through the per-draw matrices,
// the world-space normal passed on (the checks' objects are rotated, never
// scaled).
layout(set = 0, binding = 0, std140) uniform OrvexPerDraw
{
    mat4 orvex_ObjectToWorld;
    mat4 orvex_MatrixVP;
};
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec3 in_Normal;
layout(location = 0) out vec3 v_WorldNormal;
void main()
{
    gl_Position = orvex_MatrixVP * (orvex_ObjectToWorld * vec4(in_Position, 1.0));
    // Vulkan's clip space has y pointing down the framebuffer, and depth
    // running from 0 to 1 where the engine's projections give -1 to 1: the
    // program turns both, as the other Vulkan test programs do.
    gl_Position.y = -gl_Position.y;
    gl_Position.z = 0.5 * (gl_Position.w - gl_Position.z);
    v_WorldNormal = mat3(orvex_ObjectToWorld) * in_Normal;
}
