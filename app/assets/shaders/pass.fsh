#version 120
// The texel times the vertex colour, as the built-in shader draws.
uniform sampler2D kv_BaseTexture;
varying vec4 v_colour;
varying vec2 v_uv;
void main() {
    gl_FragColor = v_colour * texture2D(kv_BaseTexture, v_uv);
}
