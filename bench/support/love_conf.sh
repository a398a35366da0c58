# Sourced by the benchmarks that run Debian's `love` as the reference.
# write_love_conf DIR TITLE VSYNC: a 1280 x 800 window, no sound modules (no
# device under Xvfb).
write_love_conf() {
  mkdir -p "$1"
  cat >"$1/conf.lua" <<LUA
function love.conf(t)
  t.window.title = "$2"
  t.window.width = 1280
  t.window.height = 800
  t.window.vsync = $3
  t.modules.audio = false
  t.modules.sound = false
end
LUA
}
