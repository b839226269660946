#version 450
// The shadow map check's caster pass: the position through the per-draw
// matrices (the light's view and projection while the map is drawn), moved
// by the light's depth bias as the built-in caster moves it: added to the
// engine's clip depth (-1 near to 1 far at w = 1), unscaled by w, before
// the program's own reversal.
layout(set = 0, binding = 0, std140) uniform OrvexPerDraw
{
    mat4 orvex_ObjectToWorld;
    mat4 orvex_MatrixVP;
};
layout(set = 0, binding = 1, std140) uniform OrvexShadowCaster
{
    vec4 orvex_LightShadowBias;
};
layout(location = 0) in vec3 in_Position;
void main()
{
    gl_Position = orvex_MatrixVP * (orvex_ObjectToWorld * vec4(in_Position, 1.0));
    gl_Position.z += orvex_LightShadowBias.x;
    // Vulkan's clip space has y pointing down the framebuffer, and depth
    // running from 0 to 1 (reversed: 1 at the near plane) where the engine's
    // projections give -1 to 1: the program turns both, as the other Vulkan
    // test programs do.
    gl_Position.y = -gl_Position.y;
    gl_Position.z = 0.5 * (gl_Position.w - gl_Position.z);
}
