#!/bin/sh
# Fails when a product source includes a folder it must not know, listing
# each include with the rule it breaks. Reads includes in their folder form
# ("app/Session.h", "core/ControllerCore.h", "common/Processor.h"); a bare
# "Session.h" in product code is reported too, since its direction cannot be
# told. Tests, benchmarks and fuzz targets may include anything.
#
# Which folder may include which (each also includes itself):
#
#   common/                  nothing else: shared by host and plug-in
#   plugin/core/             common                        (the core knows no host)
#   plugin/shell/            common, core
#   host/debuginfo/          common
#   host/expr/               common, debuginfo
#   host/app/                common, debuginfo, expr       (the session knows no front end)
#   host/batch/, host/dap/   common, debuginfo, expr, app  (thin front ends, each on its own)
#   host/views/              common, debuginfo, expr, app
#   host/framework/          common, debuginfo, expr, app, views
#   host/main/               every host folder: the only one that knows all front ends
#
#   scripts/check-dependencies.sh [file...]     default: every product source git knows
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ $# -eq 0 ]; then
  set -- $(git ls-files 'common/*' 'plugin/*' 'host/*' | grep -E '\.(cpp|h)$')
fi

status=0
for f in "$@"; do
  case $f in
    common/*) from=common ;;
    plugin/core/*) from=core ;;
    plugin/shell/*) from=shell ;;
    host/*/*) from=${f#host/}; from=${from%%/*} ;;
    *) continue ;;
  esac
  case $from in
    common) allowed="common" ;;
    core) allowed="common core" ;;
    shell) allowed="common core shell" ;;
    debuginfo) allowed="common debuginfo" ;;
    expr) allowed="common debuginfo expr" ;;
    app) allowed="common debuginfo expr app" ;;
    batch) allowed="common debuginfo expr app batch" ;;
    dap) allowed="common debuginfo expr app dap" ;;
    views) allowed="common debuginfo expr app views" ;;
    framework) allowed="common debuginfo expr app views framework" ;;
    main) allowed="common debuginfo expr app batch dap views framework main" ;;
    *)
      echo "$f: host/$from/ is a folder the dependency rule does not know: add it to scripts/check-dependencies.sh" >&2
      status=1
      continue
      ;;
  esac
  grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$f" | while IFS= read -r hit; do
    line=${hit%%:*}
    name=$(printf '%s\n' "$hit" | sed 's/^[^"]*"\([^"]*\)".*/\1/')
    case $name in
      */*) to=${name%%/*} ;;
      *.moc | moc_*) continue ;;
      *)
        echo "$f:$line: \"$name\" is not in folder form: its direction cannot be checked"
        continue
        ;;
    esac
    case $to in
      common | core | shell | debuginfo | expr | app | batch | dap | views | framework | main | tests | fuzz | bench) ;;
      *) continue ;;  # not a project folder: a library's own header
    esac
    case " $allowed " in
      *" $to "*) continue ;;
    esac
    case $from:$to in
      *:main) why="host/main is the top: nothing includes it" ;;
      core:* | shell:*) why="the plug-in knows the host only through common/" ;;
      debuginfo:* | expr:*) why="the loaders, the database and the expression language stand below the session and every window" ;;
      app:batch | app:dap | app:views | app:framework | app:main) why="the session knows no front end" ;;
      batch:* | dap:*) why="a thin front end stands on the session alone, not on the desktop or another front end" ;;
      views:* | framework:*) why="the desktop knows no other front end" ;;
      *) why="common/ is shared by host and plug-in and includes neither" ;;
    esac
    case $to in
      tests | fuzz | bench) why="product code never includes test code" ;;
    esac
    echo "$f:$line: includes \"$name\": $why"
  done
done >"${TMPDIR:-/tmp}/check-dependencies.$$" || status=1
if [ -s "${TMPDIR:-/tmp}/check-dependencies.$$" ]; then
  echo "check-dependencies: includes against the dependency rule (see the rule at the top of scripts/check-dependencies.sh):" >&2
  sed 's/^/  /' "${TMPDIR:-/tmp}/check-dependencies.$$" >&2
  status=1
fi
rm -f "${TMPDIR:-/tmp}/check-dependencies.$$"
[ $status -eq 0 ] && echo "check-dependencies: every include follows the dependency rule"
exit $status
