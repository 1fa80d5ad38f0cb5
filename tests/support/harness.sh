# Sourced by the scripts and tests that run the demo under an X server of their own.
#
# start_xvfb DIR NAME [DEPTH]: starts Xvfb with one 640 x 400 screen, DEPTH bits deep
# (default 24); -displayfd lets the server pick a free display and say which once it accepts
# clients. Sets xvfb (its process id, for the caller to end) and xdisplay (":N"). Returns 1
# when the server did not come up within 10 s; its log is DIR/NAME.log.
start_xvfb() {
    local dir=$1 name=$2 depth=${3:-24}
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "640x400x$depth" \
        3> "$dir/$name.display" 2> "$dir/$name.log" &
    xvfb=$!
    for _ in $(seq 100); do
        [ -s "$dir/$name.display" ] && break
        kill -0 "$xvfb" 2> /dev/null || break
        sleep 0.1
    done
    [ -s "$dir/$name.display" ] || return 1
    xdisplay=":$(tr -d '[:space:]' < "$dir/$name.display")"
}
