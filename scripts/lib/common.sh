# Shared by the scripts: paths, a private display and isolated XDG folders for test runs.
KELVORAN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# start_private_display: starts Xvfb on a free display and exports DISPLAY. A display number is
# taken under a lock of our own, held for the display's life: runs that start displays at the
# same time, in network namespaces of their own too (where Xvfb's own check does not see the
# other servers), never share one.
start_private_display() {
  local n ready
  for n in $(seq 90 250); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    exec {KELVORAN_DISPLAY_LOCK}>"/tmp/kelvoran-display-$n.lock"
    if ! flock -n "$KELVORAN_DISPLAY_LOCK"; then
      exec {KELVORAN_DISPLAY_LOCK}>&-
      continue
    fi
    ready=$(mktemp /tmp/kelvoran-display.XXXXXX)
    # -displayfd: Xvfb writes the number once it accepts clients. -noreset: by default the
    # server resets whenever its last client leaves and drops the connections that arrive
    # meanwhile, so a test starting just as another one ends would find no display.
    Xvfb ":$n" -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$ready" >/dev/null 2>&1 &
    KELVORAN_XVFB_PID=$!
    for _ in $(seq 100); do
      [[ -s $ready ]] && break
      kill -0 "$KELVORAN_XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    if [[ -s $ready ]]; then
      rm -f "$ready"
      export DISPLAY=":$n"
      return 0
    fi
    rm -f "$ready"
    kill "$KELVORAN_XVFB_PID" 2>/dev/null
    exec {KELVORAN_DISPLAY_LOCK}>&-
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
