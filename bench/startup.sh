#!/usr/bin/env bash
# Start-up and idle frames of the windowed program, in one X server (Xvfb),
# on the release build.
#
#  start-up  `tavrin -runTest --kv-frames 1` (splash, both start-up phases,
#            one presented frame of the login room, then out as if the window
#            closed) and examples/hello the same way, interleaved with a
#            hello-world of Debian's `love` that quits after its first
#            presented frame: medians of wall time (start to exit) and peak
#            RSS. Goals: tavrin <= 1.0x love, hello <= 0.8x. No sound device
#            under Xvfb: every side starts without one.
#  idle      600 frames at 60 Hz: `tavrin -runTest --kv-hold N` for N = 60
#            and N = 660; the medians of the time and CPU each run took from
#            its last start-up line ("Entering main loop.") to "kv-hold frame
#            N" differ by 600 frames. CPU is the process's and its threads'
#            run time (/proc/PID/task/*/schedstat, nanoseconds). Goals: the
#            frame period within 0.5 % of 1/60 s; CPU <= 1.5x that of a bare
#            loop sleeping to absolute deadlines for 600 periods (a tiny C
#            program). Shown beside it: `love` idling on an empty window at
#            60 Hz (its frames paced to absolute deadlines, since Xvfb has no
#            vertical blank), measured the same way.
#  static    the same 600 idle frames of a 1280 x 800 room with a white
#            background layer, 40 sprites and 20 texts against an empty room
#            (both written by kvpack here). Goal: <= 1.5x.
#
# Usage: bench/startup.sh [start-up rounds (15)] [idle pairs (5); 0: start-up only]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/bench/support/love_conf.sh"
pairs="${1:-15}"
idle="${2:-5}"
"$root/scripts/install-deps.sh"
# The reference, for this benchmark only (CI does not need it).
if ! dpkg-query -W -f='${Status}' love 2>/dev/null | grep -q "install ok installed"; then
  SUDO=""
  if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends love >/dev/null
fi
# Only what runs here (KV_JOBS limits the jobs, as in scripts/build.sh).
[ -f "$root/build/release/build.ninja" ] || "$root/scripts/build.sh" release >/dev/null
[ "${KV_STARTUP_SKIP_BUILD:-0}" = 1 ] || cmake --build "$root/build/release" -j "${KV_JOBS:-$(nproc)}" --target tavrin tavrin_game hello hello_game kvpack >/dev/null
tavrin="$root/build/release/app/tavrin"
hello="$root/build/release/examples/hello/hello"

work="$(mktemp -d /tmp/kvstartup.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# The hello-world: draws its text, quits on the update after its first frame
# was presented; no sound (no device under Xvfb).
write_love_conf "$work/hello" Hello 1
cat >"$work/hello/main.lua" <<'EOF'
local frames = 0
function love.update(dt)
  if frames >= 1 then love.event.quit() end
  frames = frames + 1
end
function love.draw()
  love.graphics.print("Hello World!", 400, 300)
end
EOF

# The idle reference: an empty window presented at 60 Hz, paced to absolute
# deadlines; prints the same lines as tavrin's held runs.
write_love_conf "$work/idle" Idle 0
cat >"$work/idle/main.lua" <<'EOF'
function love.run()
  local hold = tonumber(arg[#arg])
  io.write("Entering main loop.\n"); io.flush()
  local frame, due = 0, love.timer.getTime()
  return function()
    love.event.pump()
    for name in love.event.poll() do
      if name == "quit" then return 0 end
    end
    love.graphics.origin()
    love.graphics.clear(0, 0, 0)
    love.graphics.present()
    frame = frame + 1
    if frame == hold then io.write("kv-hold frame " .. hold .. "\n"); io.flush() end
    due = due + 1 / 60
    local left = due - love.timer.getTime()
    if left > 0 then love.timer.sleep(left) end
  end
end
EOF

# The bare loop: 600 periods of 1/60 s to absolute deadlines; prints its CPU
# seconds and its mean period.
cat >"$work/bare.c" <<'EOF'
#include <stdio.h>
#include <sys/resource.h>
#include <time.h>
static double Seconds(struct timeval t) { return t.tv_sec + t.tv_usec / 1e6; }
int main(void) {
  const long period = 1000000000L / 60;
  struct timespec start, due, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  due = start;
  for (int i = 0; i < 600; ++i) {
    due.tv_nsec += period;
    while (due.tv_nsec >= 1000000000L) { due.tv_nsec -= 1000000000L; ++due.tv_sec; }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, NULL) != 0) {}
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  printf("%.6f %.9f\n", Seconds(u.ru_utime) + Seconds(u.ru_stime),
         ((end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9) / 600);
  return 0;
}
EOF
cc -O2 -o "$work/bare" "$work/bare.c"

# Two rooms of 1280 x 800 for the idle room figures: one with a white
# "Background" layer, 40 sprites and 20 texts on an assets layer (as every
# Tavrin room has), and an empty one; written by kvpack.
/usr/bin/python3 - "$work" <<'EOF'
import json, sys
from PIL import Image, ImageDraw
work = sys.argv[1]
dot = Image.new('RGBA', (32, 32), (0, 0, 0, 0))
ImageDraw.Draw(dot).ellipse([2, 2, 29, 29], fill=(200, 60, 60, 255))
dot.save(work + '/dot.png')
sprites = [{"name": f"s{i}", "sprite": {"raw": 0}, "x": 40 + i % 10 * 120, "y": 60 + i // 10 * 100} for i in range(40)]
texts = [{"name": f"t{i}", "x": 40 + i % 5 * 240, "y": 500 + i // 5 * 60, "font": {"raw": 0}, "text": f"Label number {i}",
          "colour": "#FF000000"} for i in range(20)]
def game(layers, extra):
    return dict({"header": {"name": "Idle", "display_name": "Idle", "width": 1280, "height": 800, "speed": 60},
                 "rooms": [{"name": "rm", "width": 1280, "height": 800, "speed": 60, "layers": layers}]}, **extra)
json.dump(game([{"name": "Assets", "type": "assets", "depth": 0, "sprites": sprites, "texts": texts},
                {"name": "Background", "type": "background", "depth": 100, "background": {"colour": "#FFFFFFFF"}}],
               {"sprites": [{"name": "spr_dot", "frames": [work + "/dot.png"]}],
                "fonts": [{"name": "fnt", "file": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "size": 12}]}),
          open(work + '/room.json', 'w'))
json.dump(game([], {}), open(work + '/empty.json', 'w'))
EOF
for room in room empty; do "$root/build/release/tools/kvpack/kvpack" "$work/$room.json" "$work/$room.ios" >/dev/null; done

/usr/bin/python3 - "$tavrin" "$work" "$pairs" "$idle" "$hello" <<'EOF'
import os, signal, statistics, subprocess, sys, threading, time

tavrin, work, pairs, idle, hello = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
LIMIT = 120  # seconds, far above any run
# The runtime's last start-up line, printed as the frames begin: the idle
# figures count from it, so start-up's own time and CPU drop out.
MAIN_LOOP = 'Entering main loop.'

# One X server for every run; it picks a free display and names it.
read_end, write_end = os.pipe()
xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'],
                        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
os.close(write_end)
display = b''
while not display.endswith(b'\n'):
    chunk = os.read(read_end, 16)
    if not chunk:
        sys.exit('Xvfb did not start')
    display += chunk
os.close(read_end)
env = dict(os.environ, DISPLAY=':' + display.decode().strip())
env.pop('XAUTHORITY', None)

def cpu_seconds(pid):
    """The run time of the process and all its threads so far, to the
    nanosecond (the scheduler's own account, not 10 ms ticks)."""
    total = 0
    for task in os.listdir(f'/proc/{pid}/task'):
        try:
            with open(f'/proc/{pid}/task/{task}/schedstat') as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return total / 1e9

def run(argv, until=None):
    """Runs argv to its end; with `until`, to that line of its output, then
    SIGTERM. Gives (wall seconds to the end, peak RSS in MiB, seconds from
    the start-up's last line to `until`, CPU seconds between them)."""
    start = time.monotonic()
    p = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         stdout=subprocess.PIPE if until else subprocess.DEVNULL)
    at, cpu, mark = None, None, None
    watchdog = threading.Timer(LIMIT, p.kill)  # a run that hangs ends the benchmark
    watchdog.start()
    if until:
        for line in p.stdout:
            text = line.decode(errors='replace').strip()
            if text == MAIN_LOOP:
                mark = time.monotonic(), cpu_seconds(p.pid)
            elif text == until and mark:
                at, cpu = time.monotonic() - mark[0], cpu_seconds(p.pid) - mark[1]
                p.send_signal(signal.SIGTERM)
                break
        p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.monotonic() - start
    watchdog.cancel()
    if status != 0:
        sys.exit(f'{argv[0]} ended with status {status:#x}')
    if until and at is None:
        sys.exit(f'{argv[0]} never printed {MAIN_LOOP!r} and then {until!r}')
    return wall, usage.ru_maxrss / 1024, at, cpu

try:
    # Start-up, interleaved, the order turning each round (a first round
    # warms the file cache, not counted).
    sides = [('tavrin', [tavrin, '-runTest', '--kv-frames', '1']), ('hello', [hello, '-runTest', '--kv-frames', '1']),
             ('love', ['love', os.path.join(work, 'hello')])]
    for _, argv in sides:
        run(argv)
    walls = {name: [] for name, _ in sides}
    rsss = {name: [] for name, _ in sides}
    for i in range(pairs):
        for name, argv in sides[i % 3:] + sides[:i % 3]:
            wall, rss, _, _ = run(argv)
            walls[name].append(wall)
            rsss[name].append(rss)
    w = {name: statistics.median(v) for name, v in walls.items()}
    r = {name: statistics.median(v) for name, v in rsss.items()}
    print(f'start-up to the first presented frame and out, medians of {pairs} interleaved rounds:')
    for name, goal in (('tavrin', 1.0), ('hello', 0.8)):
        print(f'  wall time  {name} {w[name]:.3f} s   love {w["love"]:.3f} s   ratio {w[name] / w["love"]:.2f}x '
              f'(goal <= {goal}x)')
    for name in ('tavrin', 'hello'):
        print(f'  peak RSS   {name} {r[name]:.1f} MiB  love {r["love"]:.1f} MiB  ratio {r[name] / r["love"]:.2f}x')

    if idle == 0:
        sys.exit(0)
    # Idle frames: runs held at frame 60 and at frame 660, interleaved.
    a_at, a_cpu, b_at, b_cpu = [], [], [], []
    for i in range(idle):
        for n in ((60, 660) if i % 2 == 0 else (660, 60)):
            _, _, at, cpu = run([tavrin, '-runTest', '--kv-hold', str(n)], until=f'kv-hold frame {n}')
            (a_at if n == 60 else b_at).append(at)
            (a_cpu if n == 60 else b_cpu).append(cpu)
    period = (statistics.median(b_at) - statistics.median(a_at)) / 600
    cpu = statistics.median(b_cpu) - statistics.median(a_cpu)
    # The static room against the empty one, held the same way.
    def idle_cpu(game):
        held = {60: [], 660: []}
        for i in range(idle):
            for n in ((60, 660) if i % 2 == 0 else (660, 60)):
                held[n].append(run([tavrin, '-game', game, '-runTest', '--kv-hold', str(n)],
                                   until=f'kv-hold frame {n}')[3])
        return statistics.median(held[660]) - statistics.median(held[60])
    room_cpu = idle_cpu(os.path.join(work, 'room.ios'))
    empty_cpu = idle_cpu(os.path.join(work, 'empty.ios'))
    # love idling the same way, interleaved the same way.
    idle_game = os.path.join(work, 'idle')
    la_cpu, lb_cpu = [], []
    for i in range(idle):
        for n in ((60, 660) if i % 2 == 0 else (660, 60)):
            _, _, _, lcpu = run(['love', idle_game, str(n)], until=f'kv-hold frame {n}')
            (la_cpu if n == 60 else lb_cpu).append(lcpu)
    love_cpu = statistics.median(lb_cpu) - statistics.median(la_cpu)
    bare = [subprocess.run([os.path.join(work, 'bare')], capture_output=True, text=True, check=True).stdout.split()
            for _ in range(idle)]
    bare_cpu = statistics.median(float(b[0]) for b in bare)
    bare_period = statistics.median(float(b[1]) for b in bare)
    off = (period * 60 - 1) * 100
    print(f'600 idle frames at 60 Hz, medians of {idle} runs held at frames 60 and 660:')
    print(f'  frame period  {period * 1000:.3f} ms ({off:+.2f} % of 1/60 s; goal within 0.5 %); '
          f'bare loop {bare_period * 1000:.3f} ms')
    print(f'  CPU           tavrin {cpu * 1000:.0f} ms   bare loop {bare_cpu * 1000:.1f} ms   '
          f'ratio {cpu / bare_cpu if bare_cpu > 0 else float("inf"):.1f}x (goal <= 1.5x)')
    print(f'  CPU           tavrin {cpu * 1000:.0f} ms   love idling {love_cpu * 1000:.1f} ms   '
          f'ratio {cpu / love_cpu if love_cpu > 0 else float("inf"):.2f}x')
    print(f'  static room   background, 40 sprites, 20 texts {room_cpu * 1000:.0f} ms   empty room '
          f'{empty_cpu * 1000:.0f} ms   ratio {room_cpu / empty_cpu if empty_cpu > 0 else float("inf"):.2f}x '
          f'(goal <= 1.5x); against love idling {room_cpu / love_cpu if love_cpu > 0 else float("inf"):.2f}x')
finally:
    xvfb.terminate()
    xvfb.wait()
EOF
