#!/bin/sh
# Fails, listing them, when C++ files differ from .clang-format. Needs
# clang-format 14 (Debian 12's clang-format-14): other versions format some
# constructs differently, so the check would not say the same everywhere.
#
#   scripts/check-format.sh [file...]    default: every C++ file git knows,
#                                        except the 8051 programs' sources
#   CLANG_FORMAT=path                    the clang-format 14 to use
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

major() { "$1" --version 2>/dev/null | sed -n 's/.*clang-format version \([0-9][0-9]*\)\..*/\1/p' | head -n 1; }
tool=""
for candidate in ${CLANG_FORMAT:-} clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null 2>&1 && [ "$(major "$candidate")" = 14 ]; then
    tool=$candidate
    break
  fi
done
if [ -z "$tool" ]; then
  echo "check-format: clang-format 14 not found (apt-get install clang-format-14, or CLANG_FORMAT=path)" >&2
  for candidate in ${CLANG_FORMAT:-} clang-format; do
    command -v "$candidate" >/dev/null 2>&1 && echo "  $candidate is version $(major "$candidate")" >&2
  done
  exit 2
fi

if [ $# -eq 0 ]; then
  set -- $(git ls-files '*.cpp' '*.h' | grep -v -e '^tests/fixtures/' -e '^examples/' -e '^bench/programs/')
fi
differ=$(for f in "$@"; do
  "$tool" --style=file "$f" | cmp -s - "$f" || echo "$f"
done)
if [ -n "$differ" ]; then
  echo "check-format: these files differ from .clang-format ($tool -i FILE formats one):" >&2
  echo "$differ" | sed 's/^/  /' >&2
  exit 1
fi
echo "check-format: $# files match .clang-format"
