#version 450
// The vertex stage of the lit default shader's lighting passes: the world
// position, the world normal (through the transposed world-to-object
// matrix, so scaled objects keep their normals) and the first texture
// coordinate under the material's "_MainTex_ST" passed on.
layout(set = 0, binding = 0, std140) uniform OrvexPerDraw
{
    mat4 orvex_ObjectToWorld;
    mat4 orvex_WorldToObject;
    mat4 orvex_MatrixVP;
};
layout(set = 0, binding = 5, std140) uniform OrvexLitVertex
{
    vec4 _MainTex_ST;
};
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec3 in_Normal;
layout(location = 2) in vec2 in_TexCoord0;
layout(location = 0) out vec3 v_World;
layout(location = 1) out vec3 v_Normal;
layout(location = 2) out vec2 v_TexCoord0;
void main()
{
    vec4 world = orvex_ObjectToWorld * vec4(in_Position, 1.0);
    gl_Position = orvex_MatrixVP * world;
    // Vulkan's clip space has y pointing down the framebuffer, and depth
    // running from 0 to 1 (reversed: 1 at the near plane) where the engine's
    // projections give -1 to 1: the program turns both.
    gl_Position.y = -gl_Position.y;
    gl_Position.z = 0.5 * (gl_Position.w - gl_Position.z);
    v_World = world.xyz;
    v_Normal = (vec4(in_Normal, 0.0) * orvex_WorldToObject).xyz;
    v_TexCoord0 = in_TexCoord0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
