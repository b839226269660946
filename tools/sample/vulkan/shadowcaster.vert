#version 450
// The lit default shader's shadow caster: the object's position through the
// light's view and projection (the device's matrices while a shadow map is
// drawn), pushed away from the light by the depth bias of
// orvex_LightShadowBias.x, added to the clip depth in the engine's clip
// space (-1 near to 1 far at w = 1: the device's matrices are the engine's,
// so the render loop never negates the bias for this device) before this
// device's own reversal. Added unscaled by w: a directional light's
// orthographic map (w = 1) moves by the bias itself, a spot light's
// perspective one by bias / w in depth, which shrinks with distance as the
// depth's own spacing does. The world position goes on to a point light's
// cube-map stage (shadowcube.frag).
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
layout(location = 0) out vec3 v_World;
void main()
{
    vec4 world = orvex_ObjectToWorld * vec4(in_Position, 1.0);
    v_World = world.xyz;
    gl_Position = orvex_MatrixVP * world;
    gl_Position.z += orvex_LightShadowBias.x;
    gl_Position.y = -gl_Position.y;
    gl_Position.z = 0.5 * (gl_Position.w - gl_Position.z);
}
