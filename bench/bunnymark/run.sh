#!/usr/bin/env bash
# The bunnymark: N bouncing, alpha-blended 32 x 32 bunnies of one texture in a
# 1280 x 800 window with vsync off, on the runtime (kv_bunnymark: one page
# entry drawn with GR_Texture_Draw) and on the framework of Debian's `love`
# package (the same motion, one image drawn per bunny), at 1k, 5k and 20k,
# in one X server (xvfb-run). Both run the same frames (60 warm-up, then
# the measured ones) and present each one. Each size runs `runs` times on
# each side, the two sides alternated and the first side alternated too;
# prints the medians of ms/frame, our draw calls per frame, the ratio of the
# medians ours / love and the spread of the runs' ratios (paired in order).
# Both filter linearly and run the same loop (see love.run below). Draw calls
# are counted once each frame's last batch is flushed. Goal: ratio <= 1.0 at
# 5k and 20k. Uses the release build of
# scripts/build.sh (built first unless KV_BUNNYMARK_SKIP_BUILD=1).
# Usage: bench/bunnymark/run.sh [measured frames (300)] [runs (5)]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
. "$root/bench/support/love_conf.sh"
frames="${1:-300}"
runs="${2:-5}"
warmup=60
# The reference, for this benchmark only (CI does not need it).
if ! dpkg-query -W -f='${Status}' love 2>/dev/null | grep -q "install ok installed"; then
  SUDO=""
  if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends love >/dev/null
fi
if [ "${KV_BUNNYMARK_SKIP_BUILD:-0}" != "1" ]; then
  [ -f "$root/build/release/build.ninja" ] || "$root/scripts/build.sh" release
  cmake --build "$root/build/release" --target kv_bunnymark
fi
ours="$root/build/release/bench/kv_bunnymark"

work="$(mktemp -d /tmp/kvbunnies.XXXXXX)"
trap 'rm -rf "$work"' EXIT
write_love_conf "$work/love" bunnymark 0
cat >"$work/love/main.lua" <<'LUA'
local count, measured, warmup = 0, 0, 0
local W, H, S = 1280, 800, 32
local bunnies, image, frame, start = {}, nil, 0, 0
function love.load(args)
  -- the arguments after the game's folder
  count, measured, warmup = tonumber(args[1]), tonumber(args[2]), tonumber(args[3])
  local data = love.image.newImageData(S, S)
  data:mapPixel(function(x, y)
    local dx, dy = x - 15.5, y - 15.5
    local d = dx * dx + dy * dy
    local a = d < 200 and 1 or (d < 256 and 128 / 255 or 0)
    return 0xF0 / 255, 0xE0 / 255, 0xE0 / 255, a
  end)
  -- both sides filter linearly (each one's default)
  image = love.graphics.newImage(data)
  image:setFilter("linear", "linear")
  local seed = 12345
  local function rnd()
    seed = (seed * 1664525 + 1013904223) % 4294967296
    return math.floor(seed / 256) / 16777216
  end
  for i = 1, count do
    bunnies[i] = {rnd() * (W - S), rnd() * (H - S), rnd() * 10 - 5, rnd() * 10 - 5}
  end
end
function love.update(dt)
  for i = 1, count do
    local b = bunnies[i]
    b[1] = b[1] + b[3]; b[2] = b[2] + b[4]; b[4] = b[4] + 0.75
    if b[1] < 0 or b[1] > W - S then b[3] = -b[3] end
    if b[2] > H - S then b[4] = b[4] * -0.85; b[2] = H - S end
    if b[2] < 0 then b[4] = 0; b[2] = 0 end
  end
end
function love.draw()
  for i = 1, count do
    local b = bunnies[i]
    love.graphics.draw(image, b[1], b[2])
  end
end
-- The frame loop doing what ours does: events, the motion, one clear, the
-- bunnies, the present; no sleep after the present and no second clear
-- (the default loop has both).
function love.run()
  love.load(love.arg.parseGameArguments(arg))
  return function()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then return 1 end
    end
    if frame == warmup then start = love.timer.getTime() end
    love.update(0)
    love.graphics.origin()
    love.graphics.clear(0x20 / 255, 0x20 / 255, 0x40 / 255)
    love.draw()
    love.graphics.present()
    frame = frame + 1
    if frame == warmup + measured then
      io.write(string.format("bunnies %d ms/frame %.3f\n", count, (love.timer.getTime() - start) * 1000 / measured))
      io.flush()
      return 0
    end
  end
end
LUA

xvfb-run -a -s "-screen 0 1280x800x24" /usr/bin/python3 - "$ours" "$work/love" "$frames" "$warmup" "$runs" <<'PY'
import re, statistics, subprocess, sys
ours, game, frames, warmup, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
def figure(argv, key):
    out = subprocess.run(argv, capture_output=True, text=True, timeout=1800).stdout
    m = re.search(key + r' ([0-9.]+)', out)
    if not m:
        sys.exit('no figure from ' + ' '.join(argv) + ':\n' + out)
    return float(m.group(1)), out
print(f'{"bunnies":>8} {"ours ms/frame":>14} {"love ms/frame":>14} {"ratio":>7} {"spread":>11} {"our draws/frame":>16}')
for n in (1000, 5000, 20000):
    mine, theirs, draws = [], [], 0.0
    for run in range(runs):
        sides = ['ours', 'love'] if run % 2 == 0 else ['love', 'ours']
        for side in sides:
            if side == 'ours':
                ms, out = figure([ours, str(n), frames, warmup], 'ms/frame')
                mine.append(ms)
                draws = float(re.search(r'draw_calls/frame ([0-9.]+)', out).group(1))
            else:
                theirs.append(figure(['love', game, str(n), frames, warmup], 'ms/frame')[0])
    ratios = [a / b for a, b in zip(mine, theirs)]
    a, b = statistics.median(mine), statistics.median(theirs)
    print(f'{n:>8} {a:>14.3f} {b:>14.3f} {a / b:>7.2f} {min(ratios):>5.2f}-{max(ratios):<5.2f} {draws:>16.1f}')
PY
