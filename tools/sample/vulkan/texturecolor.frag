#version 450
// The sprite and unlit transparent shaders: the texture times the vertex
// colour times _Color, blended over the target by its alpha.
layout(set = 0, binding = 1) uniform sampler2D _MainTex;
layout(set = 0, binding = 2, std140) uniform OrvexTextureColor
{
    vec4 _Color;
};
layout(location = 0) in vec4 v_Color;
layout(location = 1) in vec2 v_TexCoord0;
layout(location = 0) out vec4 out_Color;
void main()
{
    out_Color = texture(_MainTex, v_TexCoord0) * v_Color * _Color;
}
