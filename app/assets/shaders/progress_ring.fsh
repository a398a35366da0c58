#version 120
// The progress ring's picture (2r x 2r, its wedges reaching past the ring's
// outer edge along the axes) confined to the disc of radius r about its
// centre, the edge smoothed over about one pixel.
uniform sampler2D kv_BaseTexture;
varying vec4 v_colour;
varying vec2 v_uv;
void main() {
    vec4 texel = v_colour * texture2D(kv_BaseTexture, v_uv);
    float d = length((v_uv - vec2(0.5)) * 2.0);  // 1 on the disc's edge
    float soft = max(fwidth(d), 0.0001);
    gl_FragColor = vec4(texel.rgb, texel.a * (1.0 - smoothstep(1.0 - soft, 1.0, d)));
}
