# Waiting on a virtual display that a busy machine makes slow (sourced by the window tests). A
# condition is tried again until its deadline, and a try that fails is just another try: an X tool
# ends on the first X error, for example when a window vanishes while it lists windows.
#   wait_for SECONDS COMMAND [ARGS...]   0 once COMMAND succeeds, 1 at the deadline

wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" 2>/dev/null; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}
