#!/usr/bin/env bash
# Sets up, builds and starts the program. The program folder is $VIVUZ_HOME, else the
# executable's folder (build/).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/tools/setup.sh"
bash "$here/tools/build.sh"
exec "$here/build/vivuz" "$@"
