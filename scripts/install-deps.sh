#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: runs
# apt-get only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libbz2-dev libutf8proc-dev libjson-c-dev libssl-dev libcurl4-openssl-dev libpng-dev
  python3 zip unzip tzdata ca-certificates openssl
  clang libclang-rt-14-dev  # scripts/fuzz.sh: the compiler and libFuzzer's run-time
  libsdl2-dev  # platform/: gamepads (and the window and input)
  libboost-dev  # bench/collision_tree.cpp: Boost.Geometry's R-tree as the reference (header only)
  libffi-dev  # bench/external_call.cpp: ffi_call as the reference (never in the runtime)
  liblua5.4-dev  # bench/vm_lua.cpp: Lua 5.4 runs the same programs as the bytecode interpreter
  libstb-dev  # bench/kvpack_build.cpp: stb_truetype rasterises the build's glyphs as the reference
  libsdl2-dev  # platform/sdl_input.cpp: keyboard, text and mouse events
  libgif-dev  # gif_save: the GIF encoder
  python3-pil gifsicle  # tests: independent GIF readers
  python3-shapely  # tests/run: the geometry built-ins checked against an independent geometry library
  python3-numpy  # tests/scene: camera matrices and window conversions checked against numpy
  python3-icalendar libical-dev  # tests/app, bench/app: iCal feeds made and read back by independent readers, libical's restriction check
  python3-jwt  # tests/tavrin_accounts: sign-in tokens signed by an independent library
  libjpeg62-turbo-dev  # runtime/gfx: JPEG reading (bzip2, libpng and giflib are above)
  pngcheck  # tests/gfx: every PNG written is checked
  xdg-utils  # url_open: xdg-open
  libtheora-dev libogg-dev  # platform/theora_reader.cpp: video decoding
  libgl-dev libegl-dev libgl1-mesa-dri  # platform/: the GL view (GL 2.1; EGL surfaceless for the gl tests)
  libfreetype-dev fonts-dejavu-core  # platform/gl_standin.cpp and runtime/draw (fonts, kvpack FONT, tools/fontgen): DejaVu through FreeType
  fonts-lato  # app/assets/manifest.json: the planner's UI face (narrow enough for its fixed-width labels)
  xvfb libxtst-dev x11-xkb-utils xkb-data  # tests/platform/*_xvfb_test.cpp: a test's own X server, XTest input, layouts
  xclip  # tests/app/clipboard_xclip_test.cpp: the clipboard against an X server
  xauth xfonts-base libx11-dev  # tests/app: the program in its own X server (xvfb-run); Xlib closes windows
  imagemagick xdotool x11-utils  # tests/app: screenshots (import), keys and clicks, the window tree (xwininfo)
  faketime  # tests/app: the program at a pinned date (tests/support/tavrin_xvfb.h)
  glslang-tools  # tests/gfx: a second GLSL compiler checks every built-in shader variation
  libbox2d-dev  # runtime/physics: Box2D 2.4.1
  libimgui-dev  # runtime/debug/overlay: Dear ImGui 1.86
  libvorbis-dev  # runtime/audio: Ogg Vorbis decoding (vorbisfile; libogg-dev is above)
  vorbis-tools sox espeak-ng  # tests/audio, bench/audio.cpp: Ogg files (oggenc, oggdec), tones and WAV files, speech
  chromium  # tests/flex, bench/flex.cpp: headless, an independent CSS flexbox layout to check and time against
)

# tests/net_sockets, bench/net.cpp: node and npm run the web-socket peers (the
# npm package ws, tests/support/node/). Debian's nodejs and npm, unless a
# Node.js is already there (one that brings its own npm conflicts with them).
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  PACKAGES+=(nodejs npm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
