#version 450
// The vertex stage of the deferred lights: the light's shape through the
// per-draw matrices, and the ray towards the vertex in camera space (x right,
// y up, z forward): a screen quad's carries it as its normal (the point at
// the near plane), a volume's is its own camera-space position.
layout(set = 0, binding = 0, std140) uniform OrvexPerDraw
{
    mat4 orvex_ObjectToWorld;
    mat4 orvex_MatrixVP;
};
layout(set = 0, binding = 1, std140) uniform OrvexDeferredLightVertex
{
    mat4 orvex_WorldToCamera;
    float _LightAsQuad;
};
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec3 in_Normal;
layout(location = 0) out vec3 v_Ray;
void main()
{
    vec4 world = orvex_ObjectToWorld * vec4(in_Position, 1.0);
    gl_Position = orvex_MatrixVP * world;
    // Vulkan's clip space has y pointing down the framebuffer, and depth
    // running from 0 to 1 (reversed: 1 at the near plane) where the engine's
    // projections give -1 to 1: the program turns both.
    gl_Position.y = -gl_Position.y;
    gl_Position.z = 0.5 * (gl_Position.w - gl_Position.z);
    v_Ray = mix((orvex_WorldToCamera * world).xyz, in_Normal, _LightAsQuad);
}
