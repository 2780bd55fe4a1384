#!/usr/bin/env bash
# Builds the library to WebAssembly with em++: the same sources under src/,
# compiled as for the native library (no exceptions, no RTTI), exporting the
# ten Orvo functions plus malloc/free, with the IDBFS file system for the
# user's stores. Writes orvo.js and orvo.wasm into the output folder
# (default: build-web/wasm) and rebuilds only when a source is newer.
# Afterwards it checks that no library object uses a floating-point
# instruction.
#   web/build.sh [OUTPUT_DIR] [--force]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-web/wasm"
force=0
for arg in "$@"; do
  case "$arg" in
    --force) force=1 ;;
    *) out=$arg ;;
  esac
done
mkdir -p "$out/obj"
command -v em++ >/dev/null || { echo "web/build.sh: em++ not found (scripts/install-deps web)" >&2; exit 1; }

# Debian's emscripten runs its JavaScript passes with the machine's node; a
# node that does not come from Debian does not look for Debian's modules.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

# The portable kernels only: the vector kernels (*_avx2.cpp, *_sse2.cpp,
# *_neon.cpp) are for native processors.
mapfile -t sources < <(cd "$root" && find src -name '*.cpp' ! -name '*_avx2.cpp' ! -name '*_sse2.cpp' ! -name '*_neon.cpp' | sort)
flags=(-std=c++17 -O2 -fno-exceptions -fno-rtti -fvisibility=hidden
       -DORVO_BUILDING_LIBRARY -I"$root/include" -I"$root/src"
       -Wall -Wextra -Wshadow -Wno-sign-conversion)

# Compile each source to its own object when it or any header is newer.
newest_header=$(find "$root/include" "$root/src" -name '*.h' -printf '%T@\n' | sort -n | tail -1)
objects=()
stale=()
for src in "${sources[@]}"; do
  obj="$out/obj/$(echo "${src%.cpp}" | tr '/' '_').o"
  objects+=("$obj")
  if [ "$force" = 1 ] || [ ! -f "$obj" ] || [ "$root/$src" -nt "$obj" ] ||
     awk -v h="$newest_header" -v o="$(stat -c %Y "$obj")" 'BEGIN { exit !(h > o) }'; then
    stale+=("$root/$src" "$obj")
  fi
done
rebuilt=0
if [ "${#stale[@]}" -gt 0 ]; then
  printf '"%s"\n' "${flags[@]}" > "$out/flags.rsp"
  printf '%s\0' "${stale[@]}" |
    xargs -0 -n 2 -P "$(nproc)" sh -c 'em++ @"$0" -c "$1" -o "$2"' "$out/flags.rsp" ||
    { echo "web/build.sh: compiling failed" >&2; exit 1; }
  rebuilt=1
fi
# Objects of sources that no longer exist must not be linked.
for obj in "$out"/obj/*.o; do
  keep=0
  for o in "${objects[@]}"; do [ "$o" = "$obj" ] && keep=1; done
  [ "$keep" = 1 ] || rm -f "$obj"
done

exports='["_OrvoInitCharacterRecognition","_OrvoExitCharacterRecognition","_OrvoCharacterRecognize",'
exports+='"_OrvoInitAdaptation","_OrvoExitAdaptation","_OrvoCharacterAdaptation",'
exports+='"_OrvoGetAdaptationCharacterNumber","_OrvoGetAdaptationCharacterBufferLength",'
exports+='"_OrvoGetAdaptationCharacter","_OrvoDeleteAdaptationCharacter","_malloc","_free"]'
if [ "$rebuilt" = 1 ] || [ ! -f "$out/orvo.wasm" ] || [ "$0" -nt "$out/orvo.wasm" ]; then
  em++ -O2 "${objects[@]}" -o "$out/orvo.js" \
    -lidbfs.js \
    -sMODULARIZE=1 -sEXPORT_NAME=createOrvo -sENVIRONMENT=web \
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=16777216 \
    -sEXPORTED_FUNCTIONS="$exports" \
    -sEXPORTED_RUNTIME_METHODS='["FS","IDBFS","stringToUTF8","lengthBytesUTF8"]' \
    -sDISABLE_EXCEPTION_CATCHING=1
fi

# The library is integer-only: a floating-point instruction in any of its
# objects means a source slipped (the native build forbids them through
# -mgeneral-regs-only; WebAssembly has no such switch, so look instead).
objdump_tool=""
for t in llvm-objdump /usr/lib/llvm-*/bin/llvm-objdump; do
  command -v "$t" >/dev/null 2>&1 && { objdump_tool=$t; break; }
done
if [ -n "$objdump_tool" ]; then
  float_ops=$("$objdump_tool" -d "${objects[@]}" 2>/dev/null | grep -E '\b[fF](32|64)\.' |
    # Opcode 1b is the untyped select; the disassembler names it f32.select.
    grep -vE '^\s*[0-9a-f]+:\s+1b\s+f32\.select\s*$' || true)
  if [ -n "$float_ops" ]; then
    echo "web/build.sh: floating-point instructions in the library:" >&2
    echo "$float_ops" | head -20 >&2
    exit 1
  fi
else
  echo "web/build.sh: no llvm-objdump (package llvm-14) to check the objects for floating point" >&2
  exit 1
fi
echo "$out"
