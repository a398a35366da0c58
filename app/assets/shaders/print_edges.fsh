#version 120
// Edges of a picture for printing: the brightness gradient (Sobel) over the
// neighbouring texels u_texelSize apart; where it exceeds u_threshold the
// pixel is black, elsewhere white.
uniform sampler2D kv_BaseTexture;
uniform vec2 u_texelSize;
uniform float u_threshold;
varying vec4 v_colour;
varying vec2 v_uv;
float Brightness(vec2 offset) {
    vec3 c = texture2D(kv_BaseTexture, v_uv + offset * u_texelSize).rgb;
    return dot(c, vec3(0.299, 0.587, 0.114));
}
void main() {
    float tl = Brightness(vec2(-1.0, -1.0)), t = Brightness(vec2(0.0, -1.0)), tr = Brightness(vec2(1.0, -1.0));
    float l = Brightness(vec2(-1.0, 0.0)), r = Brightness(vec2(1.0, 0.0));
    float bl = Brightness(vec2(-1.0, 1.0)), b = Brightness(vec2(0.0, 1.0)), br = Brightness(vec2(1.0, 1.0));
    float gx = (tr + 2.0 * r + br) - (tl + 2.0 * l + bl);
    float gy = (bl + 2.0 * b + br) - (tl + 2.0 * t + tr);
    float edge = step(u_threshold, length(vec2(gx, gy)));
    gl_FragColor = vec4(vec3(1.0 - edge), v_colour.a);
}
