#!/usr/bin/env bash
# Peak memory of ortax-cli reading input far larger than its picture: a 3 GB (sparse) file
# holding an 80 x 60 PNG, the same with a BMP, and /dev/zero on standard input. The figures
# are GNU time's maximum resident set size. Usage: bench/input_memory.sh [build/release]
set -euo pipefail
build=${1:-build/release}
cli=$build/src/cli/ortax-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 - "$work" <<'PY'
import struct, sys, zlib
def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
w, h = 80, 60
raw = b''.join(b'\0' + bytes([200, 10, 10]) * w for _ in range(h))
png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
       chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
with open(sys.argv[1] + '/huge.png', 'wb') as f:
    f.write(png)
    f.truncate(3 << 30)
PY
"$cli" copy samples/lines.bmp "$work/small.bmp"
cp "$work/small.bmp" "$work/huge.bmp"
truncate -s 3G "$work/huge.bmp"
measure() {
  local what=$1; shift
  /usr/bin/time -o "$work/rss" -f '%M' "$@" >/dev/null 2>&1 || true
  printf '%-45s %8s KB\n' "$what" "$(tail -n 1 "$work/rss")"
}
measure "80 x 60 PNG in a 3 GB file" "$cli" info "$work/huge.png"
measure "lines.bmp in a 3 GB file" "$cli" info "$work/huge.bmp"
measure "the small BMP alone" "$cli" info "$work/small.bmp"
measure "/dev/zero on standard input (refused)" sh -c "exec '$cli' info - < /dev/zero"
