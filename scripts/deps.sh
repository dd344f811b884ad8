# Sourced by the other scripts: installs the Debian packages the build needs, quietly, only when missing.
mirrel_packages=(
    build-essential cmake pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libmbedtls-dev libzstd-dev libmarkdown2-dev
    qt6-base-dev libsqlcipher-dev sqlcipher
    # The WeChat sign-in page.
    qt6-webengine-dev
    # Qt's own texts (buttons of questions, file dialogs) in Chinese.
    qt6-translations-l10n
    libcurl4-openssl-dev nlohmann-json3-dev libpcre2-dev libcpp-httplib-dev zlib1g-dev
    libxi-dev libxss-dev libx11-dev
    xvfb xauth python3
    # The window tests: a tray host, real keys through XTEST, CJK glyphs, window inspection.
    trayer xdotool fonts-wqy-microhei x11-utils
    # The docking and window tests also run under two window managers, and on a screen split into two monitors.
    openbox fluxbox x11-xserver-utils
)

mirrel_install_deps() {
    local missing=()
    local p
    for p in "${mirrel_packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

mirrel_jobs() {
    nproc 2>/dev/null || echo 2
}

# mirrel_build DIR [cmake options...]: configures and builds quietly; prints the log only on failure or warnings.
mirrel_build() {
    local dir=$1
    shift
    local log
    log=$(mktemp)
    if ! { cmake -S . -B "$dir" "$@" && cmake --build "$dir" -j "$(mirrel_jobs)"; } >"$log" 2>&1; then
        cat "$log"
        rm -f "$log"
        echo "Build in $dir failed." >&2
        exit 1
    fi
    grep -E 'warning:' "$log" || true
    rm -f "$log"
}

# mirrel_start_test_display: a display of our own for the window tests, also on a desktop: they press real keys
# (F2 locks) and must not type into the user's session. Key auto-repeat is off (-r): a stall between a key's
# press and its release must not type the key twice. trayer is its tray host, and the tests get a fresh home
# (mirrel_in_test_home). Everything ends with the calling script.
mirrel_test_display_pids=()
mirrel_test_home=""
mirrel_stop_test_display() {
    local pid
    for pid in "${mirrel_test_display_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    [ -n "$mirrel_test_home" ] && rm -rf "$mirrel_test_home"
    return 0
}
mirrel_start_test_display() {
    trap mirrel_stop_test_display EXIT
    # The browser engine of the WeChat page refuses to run as root inside its sandbox; only for the tests.
    if [ "$(id -u)" -eq 0 ]; then
        export QTWEBENGINE_DISABLE_SANDBOX=1
    fi
    mirrel_test_home=$(mktemp -d)
    mkdir -m 700 "$mirrel_test_home/run"
    if ! command -v Xvfb >/dev/null; then
        unset DISPLAY
        return 0
    fi
    # Xvfb picks a free display number itself and writes it to the descriptor given: two scripts started at
    # once never share a display.
    local number="$mirrel_test_home/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -r 3>"$number" >/dev/null 2>&1 &
    mirrel_test_display_pids+=($!)
    local _
    for _ in $(seq 300); do
        [ -s "$number" ] && break
        sleep 0.1
    done
    if [ ! -s "$number" ]; then
        echo "Xvfb did not start; the window tests will skip themselves." >&2
        unset DISPLAY
        return 0
    fi
    export DISPLAY=":$(tr -d '[:space:]' <"$number")"
    if command -v trayer >/dev/null; then
        trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
        mirrel_test_display_pids+=($!)
    fi
}

# mirrel_in_test_home COMMAND...: runs the command with the test home as HOME and its XDG folders.
mirrel_in_test_home() {
    HOME="$mirrel_test_home" XDG_RUNTIME_DIR="$mirrel_test_home/run" XDG_CONFIG_HOME="" XDG_DATA_HOME="" "$@"
}
