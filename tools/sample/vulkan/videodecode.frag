#version 450
// The video decode shader's passes, one program per pass under its define
// (none: YCBCR):
//   YCBCR            Y (_MainTex), Cb (_SecondTex) and Cr (_ThirdTex) planes,
//                    alpha 1
//   YCBCRA           the same with the alpha plane in the right half of the
//                    Y plane and the colour's chroma in the left half of the
//                    chroma planes
//   SEMIPLANAR       Y with interleaved CbCr (_SecondTex: Cb, Cr byte pairs)
//   SEMIPLANARA      the same with alpha
//   RGBA             an RGBA texture copied
//   RGBASPLIT        an RGBA texture whose right half holds the alpha in red
//   COMPOSITE        an RGBA texture drawn as it is (alpha blended by the pass)
// The planes are 8-bit single-channel textures (sampled as alpha) uploaded
// with the picture's top row first, as the decoder gives them; sampled as they
// are, they come out in the target upright, with the rows of the CPU
// conversion's (flipped) RGBA frame copied by the blit. The "Flip_" passes
// read an RGBA texture in that same row order. Planes are read texel by texel
// (point sampled, never filtered). Colour is
// the CPU conversion's integer formula, computed exactly in float:
//   y' = 74 Y - 1184
//   R = (y' + 102 V - 13056) >> 6
//   G = (y' - 52 V - 25 U + 9856) >> 6
//   B = (y' + 127 U - 16256) >> 6
// clamped to 0..255. Every pass multiplies its alpha by _AlphaParam.
#if !defined(YCBCRA) && !defined(SEMIPLANAR) && !defined(SEMIPLANARA) && !defined(RGBA) && !defined(RGBASPLIT) && \
    !defined(COMPOSITE)
#define YCBCR
#endif
layout(set = 0, binding = 1) uniform sampler2D _MainTex;
#if defined(YCBCR) || defined(YCBCRA) || defined(SEMIPLANAR) || defined(SEMIPLANARA)
layout(set = 0, binding = 2) uniform sampler2D _SecondTex;
#endif
#if defined(YCBCR) || defined(YCBCRA)
layout(set = 0, binding = 3) uniform sampler2D _ThirdTex;
#endif
layout(set = 0, binding = 4, std140) uniform OrvexVideoDecode
{
    float _AlphaParam;
};
layout(location = 0) in vec2 v_TexCoord0;
layout(location = 0) out vec4 out_Color;

// The byte of an 8-bit plane at a texel.
float Byte(sampler2D plane, ivec2 texel)
{
    ivec2 size = textureSize(plane, 0);
    return floor(texelFetch(plane, clamp(texel, ivec2(0), size - 1), 0).a * 255.0 + 0.5);
}

vec3 Convert(float y, float u, float v)
{
    float luma = 74.0 * y - 1184.0;
    vec3 rgb = floor(vec3(luma + 102.0 * v - 13056.0, luma - 52.0 * v - 25.0 * u + 9856.0,
                          luma + 127.0 * u - 16256.0) / 64.0);
    return clamp(rgb, 0.0, 255.0) / 255.0;
}

void main()
{
    vec2 uv = v_TexCoord0;
#if defined(RGBA) || defined(RGBASPLIT) || defined(COMPOSITE)
#if defined(COMPOSITE)
    vec4 colour = texture(_MainTex, v_TexCoord0);
#elif defined(RGBASPLIT)
    vec4 colour = vec4(texture(_MainTex, vec2(uv.x * 0.5, uv.y)).rgb, texture(_MainTex, vec2(uv.x * 0.5 + 0.5, uv.y)).r);
#else
    vec4 colour = texture(_MainTex, uv);
#endif
    out_Color = vec4(colour.rgb, colour.a * _AlphaParam);
#else
    ivec2 size = textureSize(_MainTex, 0);
#if defined(YCBCRA) || defined(SEMIPLANARA)
    int width = size.x / 2;
#else
    int width = size.x;
#endif
    ivec2 pixel = ivec2(floor(uv * vec2(width, size.y)));
    pixel = clamp(pixel, ivec2(0), ivec2(width, size.y) - 1);
    ivec2 chroma = pixel / 2;
    float y = Byte(_MainTex, pixel);
#if defined(SEMIPLANAR) || defined(SEMIPLANARA)
    float u = Byte(_SecondTex, ivec2(2 * chroma.x, chroma.y));
    float v = Byte(_SecondTex, ivec2(2 * chroma.x + 1, chroma.y));
#else
    float u = Byte(_SecondTex, chroma);
    float v = Byte(_ThirdTex, chroma);
#endif
#if defined(YCBCRA) || defined(SEMIPLANARA)
    float alpha = Byte(_MainTex, ivec2(pixel.x + width, pixel.y)) / 255.0;
#else
    float alpha = 1.0;
#endif
    out_Color = vec4(Convert(y, u, v), alpha * _AlphaParam);
#endif
}
