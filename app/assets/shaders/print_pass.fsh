#version 120
// The print preview's pass over the captured screen: the picture as it was
// on screen, opaque (the capture's alpha is what drawing left in the
// application surface, not a transparency of the picture).
uniform sampler2D kv_BaseTexture;
varying vec4 v_colour;
varying vec2 v_uv;
void main() {
    vec4 texel = texture2D(kv_BaseTexture, v_uv);
    gl_FragColor = vec4(texel.rgb * v_colour.rgb, v_colour.a);
}
