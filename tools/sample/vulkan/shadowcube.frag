#version 450
// The lit default shader's shadow caster into a point light's cube map: the
// point's distance from the light over the light's range
// (_LightPositionRange: position, 1 / range), pushed away from the light by
// the bias of orvex_LightShadowBias.x. The bias is read from the vertex
// stage's own block (one block a name: GL links a program's blocks by name
// and refuses a member declared in two of them).
layout(set = 0, binding = 1, std140) uniform OrvexShadowCaster
{
    vec4 orvex_LightShadowBias;
};
layout(set = 0, binding = 2, std140) uniform OrvexShadowCube
{
    vec4 _LightPositionRange;
};
layout(location = 0) in vec3 v_World;
layout(location = 0) out vec4 out_Color;
void main()
{
    float distance = length(v_World - _LightPositionRange.xyz) * _LightPositionRange.w;
    out_Color = vec4(distance + orvex_LightShadowBias.x);
}
