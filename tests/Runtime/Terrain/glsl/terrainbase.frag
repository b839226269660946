#version 450
// The terrain pixel check's base-map pass, fragment stage: the base map.
layout(set = 0, binding = 1) uniform sampler2D _MainTex;
layout(location = 0) in vec2 v_TexCoord0;
layout(location = 0) out vec4 out_Color;
void main()
{
    out_Color = vec4(texture(_MainTex, v_TexCoord0).rgb, 1.0);
}
