#!/usr/bin/env bash
# Makes a jar-like archive of about 200 MB once (thousands of small deflated class-like entries,
# some larger resources that do not compress, a few stored entries; kept in the build folder) and
# runs bench/zip_bench on it: our reader against `unzip -tq`, alternating, ratio with min and max.
#   bench/zip_vs_unzip.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${QUARN_BUILD_DIR:-build}"
ninja -C "$BUILD" zip_bench >/dev/null
ARCHIVE="$BUILD/bench-data/jar-like.zip"
if [ ! -f "$ARCHIVE" ]; then
  mkdir -p "$(dirname "$ARCHIVE")"
  PYTHONPATH=bench python3 - "$ARCHIVE.tmp" <<'PY'
import os, sys, zipfile
from archive_content import Content
content = Content(16)
rng, class_like = content.rng, content.class_like
total = 0
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
    z.writestr("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n")
    i = 0
    while total < 200_000_000:
        i += 1
        if i % 50 == 0:
            data = os.urandom(rng.randint(200_000, 900_000))
            z.writestr(f"assets/textures/t{i}.png", data, compress_type=zipfile.ZIP_STORED if i % 100 == 0 else zipfile.ZIP_DEFLATED)
        else:
            data = class_like(rng.randint(500, 40_000))
            z.writestr(f"net/example/pkg{i % 97}/Class{i}.class", data)
        total = z.fp.tell()
PY
  mv "$ARCHIVE.tmp" "$ARCHIVE"
fi
"$BUILD/bench/zip_bench" "$ARCHIVE" "${1:-7}"
