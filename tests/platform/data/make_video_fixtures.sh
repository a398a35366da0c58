#!/usr/bin/env bash
# Remakes the Theora test videos and ffmpeg's decoding of them (needs ffmpeg
# with libtheora and libvorbis; CI uses the committed files). The 4:2:0 video
# has a Vorbis track, key frames every 4 frames and frames the encoder left
# empty (repeats of the frame before, which `fps=<rate>:round=down` keeps).
# The Ogg serial numbers differ from run to run; the pictures do not.
set -euo pipefail
cd "$(dirname "$0")"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
ff -f lavfi -i testsrc2=size=50x38:rate=10:duration=1.2 -f lavfi -i sine=frequency=440:sample_rate=8000:duration=1.2 \
  -c:v libtheora -q:v 7 -g 4 -pix_fmt yuv420p -c:a libvorbis -ac 1 -q:a 0 video_420.ogv
ff -f lavfi -i "testsrc2=size=48x16:rate=25:duration=0.16,hue=h=t*900" -c:v libtheora -q:v 7 -pix_fmt yuv422p \
  video_422.ogv
ff -f lavfi -i "testsrc2=size=32x32:rate=25:duration=0.16,hue=h=t*900" -c:v libtheora -q:v 7 -pix_fmt yuv444p \
  video_444.ogv
ff -i video_420.ogv -vf fps=10:round=down -f rawvideo -pix_fmt yuv420p video_420.yuv
ff -i video_422.ogv -vf fps=25:round=down -f rawvideo -pix_fmt yuv422p video_422.yuv
ff -i video_444.ogv -vf fps=25:round=down -f rawvideo -pix_fmt yuv444p video_444.yuv
ff -i video_420.ogv -frames:v 1 -f rawvideo -pix_fmt rgba -sws_flags bilinear video_420_frame0.rgba
