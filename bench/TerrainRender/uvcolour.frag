#version 450
// The terrain render benchmark's fragment stage, for the patches and the
// floor's mesh alike: the first texture coordinates as a colour (no texture,
// no constants), so both draws cost the same per pixel.
layout(location = 0) in vec2 v_TexCoord0;
layout(location = 0) out vec4 out_Color;
void main()
{
    out_Color = vec4(v_TexCoord0, 0.5, 1.0);
}
