#version 450
// The procedural scene's fragment stage: the material's main texture, unlit.
layout(set = 0, binding = 1) uniform sampler2D _MainTex;
layout(location = 0) in vec2 v_TexCoord0;
layout(location = 0) out vec4 out_Color;
void main()
{
    out_Color = texture(_MainTex, v_TexCoord0);
}
