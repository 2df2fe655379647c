# SPDX-License-Identifier: MIT
# A private virtual desktop with a tray host, for the end-to-end tests, the benchmarks and
# scripts/run on a machine without a display (which has a taskbar too). Source it; the caller
# keeps the array `pids` of what to stop at the end.

# Waits up to $1 seconds for the command in the remaining arguments to succeed. The desktop's
# own programs get 30: two busy cores make them slow to start.
until_true() {
    local tries=$(($1 * 20)); shift
    while ((tries-- > 0)); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
    return 1
}

# Starts Xvfb on a free display, with openbox, and exports DISPLAY. $1 is the screen,
# 1024x768x24 unless given; $2 the display's number, else Xvfb picks a free one itself
# (-displayfd), so that desktops started side by side never race for one.
start_desktop() {
    local number server until=$((SECONDS + 30))
    number=$(mktemp)
    # The X server in a process group of its own: a Ctrl-C at the terminal then reaches the
    # caller alone, which stops the server's clients first. Xvfb ends on SIGINT, and would go
    # first, breaking every client's connection.
    local monitor=+m
    [[ $- == *m* ]] && monitor=-m
    set -m
    Xvfb ${2:+":$2"} -displayfd 3 -screen 0 "${1:-1024x768x24}" -nolisten tcp 3>"$number" \
        >/dev/null 2>&1 &
    server=$!
    set $monitor
    pids+=($server)
    while ! grep -q . "$number" && kill -0 "$server" 2>/dev/null && ((SECONDS < until)); do
        sleep 0.05
    done
    if ! grep -q . "$number"; then
        rm -f "$number"
        if [ -n "${2:-}" ] && ! kill -0 "$server" 2>/dev/null; then
            echo "Xvfb did not start: display :$2 is taken" >&2
        else
            echo "Xvfb did not start" >&2
        fi
        return 1
    fi
    export DISPLAY=:$(head -n 1 "$number")
    rm -f "$number"
    until_true 30 xdpyinfo || { echo "Xvfb did not start" >&2; return 1; }
    # Windows mapped before the window manager runs are never activated through it, so the
    # desktop is ready once openbox names itself on the root window, and names the configuration
    # it has read there (which it does after taking over the screen). Like trayer, openbox has
    # ended at once on a busy machine: it is started again while time is left. A first start
    # on a new machine has taken more than 30 seconds, hence a minute.
    # Iconifying is not animated: openbox holds the pointer while it animates, and a click made
    # meanwhile goes nowhere.
    local until=$((SECONDS + 60)) manager log config
    log=$(mktemp)
    config=$(mktemp)
    sed 's|<animateIconify>yes</animateIconify>|<animateIconify>no</animateIconify>|' \
        /etc/xdg/openbox/rc.xml >"$config" 2>/dev/null ||
        echo '<openbox_config><theme><animateIconify>no</animateIconify></theme></openbox_config>' \
            >"$config"
    while ((SECONDS < until)); do
        xprop -root -remove _OB_CONFIG_FILE 2>/dev/null || true
        openbox --config-file "$config" >"$log" 2>&1 &
        manager=$!
        pids+=($manager)
        while kill -0 "$manager" 2>/dev/null && ((SECONDS < until)); do
            if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" &&
                xprop -root _OB_CONFIG_FILE 2>/dev/null | grep -qF "\"$config\""; then
                rm -f "$log" "$config"
                return 0
            fi
            sleep 0.05
        done
    done
    echo "openbox did not start:" >&2
    tail -n 5 "$log" >&2
    rm -f "$log" "$config"
    return 1
}

# Starts trayer, an XEmbed tray host, at the top right of the screen. On a busy machine trayer
# has ended at once, unable to open a display that had just answered: it is started again until
# its window shows, for up to 30 seconds.
start_tray() {
    local until=$((SECONDS + 30)) tray
    while ((SECONDS < until)); do
        trayer --edge top --align right --widthtype pixel --width 160 --heighttype pixel \
            --height 32 --SetDockType true --transparent false --tint 0x404040 >/dev/null 2>&1 &
        tray=$!
        pids+=($tray)
        while kill -0 "$tray" 2>/dev/null && ((SECONDS < until)); do
            xdotool search --class trayer >/dev/null 2>&1 && return 0
            sleep 0.05
        done
    done
    echo "trayer did not start" >&2
    return 1
}

# Starts tint2, a panel along the bottom with a taskbar, the tray and a clock, so that a window
# started minimized can be found and restored. $1 is a folder for its configuration. Like trayer,
# tint2 has ended at once on a new or busy machine (1 start in 7): it is started again until its
# window shows, for up to 30 seconds.
start_panel() {
    sed 's/^panel_items = .*/panel_items = TSC/' /etc/xdg/tint2/tint2rc >"$1/tint2rc"
    local until=$((SECONDS + 30)) panel
    while ((SECONDS < until)); do
        tint2 -c "$1/tint2rc" >"$1/tint2.log" 2>&1 &
        panel=$!
        pids+=($panel)
        while kill -0 "$panel" 2>/dev/null && ((SECONDS < until)); do
            xdotool search --class tint2 >/dev/null 2>&1 && return 0
            sleep 0.05
        done
    done
    echo "tint2 did not start:" >&2
    tail -n 5 "$1/tint2.log" >&2
    return 1
}

# Starts a private D-Bus session bus and exports its address. Programs the bus starts on demand
# (xfconfd, the accessibility bus) inherit the environment of this moment.
start_session_bus() {
    local started
    started=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) ||
        { echo "dbus-daemon did not start" >&2; return 1; }
    export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$started")
    pids+=("$(sed -n 2p <<<"$started")")
}

# Starts xfce4-panel on the session bus: one panel at the top left of the screen holding only
# its notification area, which hosts StatusNotifierItems (and XEmbed icons). Its settings go to
# $XDG_CONFIG_HOME, which must be set before the session bus starts.
start_xfce_panel() {
    local channel=$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml
    mkdir -p "$channel"
    cat > "$channel/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
    xfce4-panel >>"${1:-/dev/null}" 2>&1 & pids+=($!)
    panel_pid=$!
    until_true 15 sh -c "gdbus call --session -d org.kde.StatusNotifierWatcher \
        -o /StatusNotifierWatcher -m org.freedesktop.DBus.Properties.Get \
        org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered | grep -q true" ||
        { echo "xfce4-panel's notification area did not start" >&2; return 1; }
}
