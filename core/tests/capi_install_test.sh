#!/usr/bin/env bash
# Installs the C library into a scratch prefix and builds the C example program against it the
# way a user would: through pkg-config alone, then runs it from there.
#
#   capi_install_test.sh BUILD_DIR EXAMPLE.c C_COMPILER
set -euo pipefail
build=$1
example=$2
cc=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

pc=$(find "$prefix" -name qelcore.pc)
[[ -n "$pc" ]] || { echo "no qelcore.pc installed" >&2; exit 1; }
export PKG_CONFIG_PATH=$(dirname "$pc")
libdir=$(pkg-config --variable=libdir qelcore)

soname=$(readelf -d "$libdir/libqelcore.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
version=$(pkg-config --modversion qelcore)
if [[ "$soname" != "libqelcore.so.${version%%.*}" || ! -f "$libdir/libqelcore.so.$version" ]]; then
  echo "expected libqelcore.so.$version with the SONAME libqelcore.so.${version%%.*}, got $soname" >&2
  exit 1
fi

# shellcheck disable=SC2046  # pkg-config answers several words
"$cc" -std=c99 -Wall -Wextra -Wpedantic -Werror $(pkg-config --cflags qelcore) "$example" \
  $(pkg-config --libs qelcore) -o "$scratch/example"
# A library built with AddressSanitizer (scripts/test --asan) needs its runtime loaded first.
runtime=$(ldd "$libdir/libqelcore.so" | awk '/libasan\.so/ { print $3 }')
LD_LIBRARY_PATH=$libdir LD_PRELOAD=$runtime "$scratch/example"
echo "built and ran $(basename "$example") against $libdir/libqelcore.so.$version"
