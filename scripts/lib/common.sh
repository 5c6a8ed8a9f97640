# Shared by the scripts: paths, a private display and isolated XDG folders for test runs.
KELVORAN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# start_private_display: starts Xvfb on a free display and exports DISPLAY.
start_private_display() {
  local n
  for n in $(seq 90 140); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then
      Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
      KELVORAN_XVFB_PID=$!
      export DISPLAY=":$n"
      for _ in $(seq 50); do
        [[ -e /tmp/.X11-unix/X$n ]] && return 0
        sleep 0.1
      done
    fi
  done
  echo "could not start Xvfb" >&2
  return 1
}

stop_private_display() {
  if [[ -n ${KELVORAN_XVFB_PID:-} ]]; then
    kill "$KELVORAN_XVFB_PID" 2>/dev/null || true
    wait "$KELVORAN_XVFB_PID" 2>/dev/null || true
  fi
}

# isolate_user_folders DIR: points HOME-relative folders of GTK, WebKit and XDG into DIR.
isolate_user_folders() {
  local dir=$1
  mkdir -p "$dir"/{config,data,cache,runtime}
  chmod 700 "$dir/runtime"
  export XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_CACHE_HOME="$dir/cache"
  export XDG_RUNTIME_DIR="$dir/runtime" NO_AT_BRIDGE=1 WEBKIT_DISABLE_DMABUF_RENDERER=1
}
