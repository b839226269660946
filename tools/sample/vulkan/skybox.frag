#version 450
// The gradient skybox: for the view direction d (the sky mesh's position,
// normalised) mix(_GroundColor, _SkyColor, (1 + d.y) / 2).
layout(set = 0, binding = 1, std140) uniform OrvexSkybox
{
    vec4 _SkyColor;
    vec4 _GroundColor;
};
layout(location = 0) in vec3 v_Direction;
layout(location = 0) out vec4 out_Color;
void main()
{
    vec3 d = normalize(v_Direction);
    out_Color = mix(_GroundColor, _SkyColor, 0.5 + 0.5 * d.y);
}
