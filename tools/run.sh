#!/usr/bin/env bash
# Sets up, builds and starts the program on a program folder outside the build output, so the
# registers outlive a fresh build: $VIVUZ_HOME when it is set, else the user's data folder of
# the desktop, ${XDG_DATA_HOME:-~/.local/share}/vivuz. (Started otherwise, without $VIVUZ_HOME,
# the program takes its own folder.)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/tools/setup.sh"
bash "$here/tools/build.sh"
data_home="${XDG_DATA_HOME:-}"
case "$data_home" in
  /*) ;;
  *) data_home="$HOME/.local/share" ;;  # unset, empty or relative: the desktop's default
esac
export VIVUZ_HOME="${VIVUZ_HOME:-$data_home/vivuz}"
echo "Program folder: $VIVUZ_HOME"
exec "$here/build/vivuz" "$@"
