#version 450
// The detail pixel check's billboard stage: the vertex colour, cut where the
// texture's alpha is below the cutoff.
layout(set = 0, binding = 1, std140) uniform DetailValues
{
    vec4 _CameraRight;
    vec4 _CameraUp;
    float _Cutoff;
};
layout(set = 0, binding = 2) uniform sampler2D _MainTex;
layout(location = 0) in vec2 v_TexCoord0;
layout(location = 1) in vec4 v_Color;
layout(location = 0) out vec4 out_Color;
void main()
{
    if (texture(_MainTex, v_TexCoord0).a < _Cutoff)
        discard;
    out_Color = vec4(v_Color.rgb, 1.0);
}
