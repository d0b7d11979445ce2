#!/usr/bin/env bash
# Makes a Deflate64 archive of about 60 MB once with 7z (class-like entries, text logs, some
# data that does not compress; kept in the build folder) and runs bench/zip_bench on it: our
# reader against `7z t` on one thread, which decodes and checks every entry the same way,
# alternating, ratio with min and max.
#   bench/deflate64_vs_7z.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${QUARN_BUILD_DIR:-build}"
ninja -C "$BUILD" zip_bench >/dev/null
ARCHIVE="$BUILD/bench-data/deflate64.zip"
if [ ! -f "$ARCHIVE" ]; then
  WORK="$BUILD/bench-data/deflate64-content"
  rm -rf "$WORK" "$ARCHIVE.tmp"
  mkdir -p "$WORK"
  PYTHONPATH=bench python3 - "$WORK" <<'PY'
import os, sys
from archive_content import Content
content = Content(64)
rng, class_like, log_like = content.rng, content.class_like, content.log_like
root = sys.argv[1]
total, i = 0, 0
while total < 60_000_000:
    i += 1
    if i % 40 == 0:
        data = os.urandom(rng.randint(100_000, 600_000))
        name = f"assets/t{i}.png"
    elif i % 10 == 0:
        data = log_like(rng.randint(1_000_000, 4_000_000))
        name = f"logs/l{i}.log"
    else:
        data = class_like(rng.randint(500, 40_000))
        name = f"net/example/pkg{i % 97}/Class{i}.class"
    os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
    with open(os.path.join(root, name), "wb") as f:
        f.write(data)
    total += len(data)
PY
  ARCHIVE_ABS="$(realpath -m "$ARCHIVE.tmp")"
  (cd "$WORK" && 7z a -tzip -mm=Deflate64 -bd -bso0 "$ARCHIVE_ABS" . >/dev/null)
  rm -rf "$WORK"
  mv "$ARCHIVE.tmp" "$ARCHIVE"
fi
"$BUILD/bench/zip_bench" "$ARCHIVE" "${1:-7}" 7z
