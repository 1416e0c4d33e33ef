#!/usr/bin/env bash
# What a build of the program makes, by the build system's own account (CMake's file API), so
# that the build of the program as it ships makes the four programs and the ship check's probe
# and nothing else that runs: no benchmark, no test.
#
#   tools/ship_targets.sh query BUILD   lays the query in the build folder BUILD; the next
#                                       configure of BUILD answers it
#   tools/ship_targets.sh check BUILD   lists what the configured BUILD makes that runs, and
#                                       exits 1, naming them, on anything beside the programs
#                                       and the probe (a benchmark named as one)
#
# tools/ship_check.sh lays the query before it builds build/ and checks it after.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 query|check BUILD" >&2; exit 2; }
build="$2"
api="$build/.cmake/api/v1"
case "$1" in
  query)
    mkdir -p "$api/query"
    : >"$api/query/codemodel-v2"
    ;;
  check)
    python3 - "$api/reply" <<'PYTHON'
import glob, json, os, sys

reply = sys.argv[1]
indexes = sorted(glob.glob(os.path.join(reply, "index-*.json")))
if not indexes:
    sys.exit("ship check: the build system gave no account of its targets (no file API reply in %s)" % reply)
with open(indexes[-1]) as f:
    index = json.load(f)
model = next((r for r in index.get("reply", {}).values() if isinstance(r, dict) and r.get("kind") == "codemodel"), None)
if model is None:
    model = index.get("reply", {}).get("codemodel-v2")
if not model or "jsonFile" not in model:
    sys.exit("ship check: the build system's account names no code model")
with open(os.path.join(reply, model["jsonFile"])) as f:
    codemodel = json.load(f)
shipped = {"vivuz", "q_password", "q_zip", "q_fileserver", "vivuz_ship_probe"}
runs = {"EXECUTABLE", "MODULE_LIBRARY", "SHARED_LIBRARY"}
made, extra = [], []
for config in codemodel["configurations"]:
    for target in config["targets"]:
        with open(os.path.join(reply, target["jsonFile"])) as f:
            kind = json.load(f)["type"]
        if kind not in runs:
            continue
        made.append(target["name"])
        if target["name"] not in shipped:
            extra.append(target["name"])
for name in sorted(set(extra)):
    what = "a benchmark" if name.startswith("bench_") else "a program the program does not ship"
    print("ship check: the build makes %s, %s" % (what, name), file=sys.stderr)
missing = sorted(shipped - set(made))
for name in missing:
    print("ship check: the build does not make %s" % name, file=sys.stderr)
if extra or missing:
    sys.exit(1)
print("ship check: the build makes %s and nothing else that runs" % ", ".join(sorted(set(made))))
PYTHON
    ;;
  *) echo "usage: $0 query|check BUILD" >&2; exit 2 ;;
esac
