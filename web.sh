#!/usr/bin/env bash
# Builds the web edition of both programs into build/web/site/ (static
# files: the pages, the programs in WebAssembly, the run folder's data), or,
# with "serve", builds it and serves it on 127.0.0.1: ./web.sh [serve [PORT]]
# QB7_NATIVE names the Linux build whose run folder and glyph table the site
# takes (build/release, or what the caller set up).
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
web="$top/build/web"

source "$top/scripts/packages.sh"

# The Linux build first: the tools that make the data run on this machine.
if [ -z "${QB7_NATIVE:-}" ]; then
  (build_target='programs icons'; source "$top/scripts/setup.sh" release RelWithDebInfo) >&2
  QB7_NATIVE="$top/build/release"
fi

packages_install emscripten dpkg-dev python3
# Debian's emcc finds its JavaScript modules through NODE_PATH when another
# node comes first on the path.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# libxmp in WebAssembly, from Debian's source package.
xmp="$web/libxmp"
if [ ! -f "$xmp/lib/libxmp.a" ]; then
  if ! apt-get source --print-uris libxmp >/dev/null 2>&1; then
    # No deb-src entry: one per deb entry of the machine's sources.
    list=/etc/apt/sources.list.d/qb7-deb-src.sources
    tmp=$(mktemp)
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && [ "$f" != "$list" ] || continue
      awk 'BEGIN { RS = ""; ORS = "\n\n" } /(^|\n)Types:([^\n]* )?deb( |\n|$)/ && !/(^|\n)Enabled: *no/ {
             sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >> "$tmp"
    done
    if [ -f /etc/apt/sources.list ]; then
      grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | while read -r line; do
        set -- $line; echo "Types: deb-src"; shift
        opts=""; if [[ "$1" == \[* ]]; then shift; fi
        echo "URIs: $1"; echo "Suites: $2"; shift 2; echo "Components: $*"; echo
      done >> "$tmp"
    fi
    echo "Adding deb-src entries: $list" >&2
    as_root install -m 644 "$tmp" "$list"
    rm -f "$tmp"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  fi
  rm -rf "$web/src"
  mkdir -p "$web/src"
  (cd "$web/src" && apt-get source -q libxmp >&2)
  src=$(find "$web/src" -maxdepth 1 -mindepth 1 -type d -name 'libxmp-*' | head -1)
  (cd "$src" && emconfigure ./configure --host=wasm32-unknown-emscripten --disable-shared --enable-static \
     --prefix="$xmp" >&2 && emmake make -j "$(nproc)" >&2 && emmake make install >&2)
fi

# The programs.
emcmake cmake -S "$top" -B "$web/wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQB7_XMP_PREFIX="$xmp" -DQB7_GLYPHS_SOURCE="$QB7_NATIVE/tools/glyphs/cp437_glyphs.cpp" >/dev/null
cmake --build "$web/wasm" -j "$(nproc)"

# The site: pages, programs, and the run folder's data, with the list of
# the files each program reads (run/PROGRAM.files: the names of the
# installation's list found in the run folder; the archive holds every
# file of data\), which its page alone brings.
site="$web/site"
rm -rf "$site"
mkdir -p "$site/run"
cp "$top"/pc/web/site/* "$site/"
cp "$web"/wasm/run/*.js "$web"/wasm/run/*.wasm "$site/"
# The icon the package installs.
for size in 32 256; do cp "$QB7_NATIVE/packaging/icons/qb7inv-$size.png" "$site/icon-$size.png"; done
for list in "$web"/wasm/packaging/*.files; do
  (cd "$QB7_NATIVE/run" && shopt -s nocaseglob nullglob && while read -r pattern; do
     [ -z "$pattern" ] || for f in $pattern; do [ -f "$f" ] && echo "$f"; done
   done < "$list") | sort -u > "$site/run/$(basename "$list")"
  [ -s "$site/run/$(basename "$list")" ] || { echo "No data file of $list in $QB7_NATIVE/run" >&2; exit 1; }
  (cd "$QB7_NATIVE/run" && tar cf - -T "$site/run/$(basename "$list")") | (cd "$site/run" && tar xf -)
done
# The captions, for the page (not the programs' files).
cp -r "$QB7_NATIVE/run/captions" "$site/run/"
echo "Site: $site ($(du -sh "$site" | cut -f1))" >&2

if [ "${1:-}" = serve ]; then
  port=${2:-8000}
  echo "Serving on http://127.0.0.1:$port/ (index.html, telvaro.html); Ctrl-C ends"
  exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"
fi
