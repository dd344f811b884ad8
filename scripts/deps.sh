# Sourced by the other scripts: installs the Debian packages the build needs, quietly, only when missing.
mirrel_packages=(
    build-essential cmake pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libmbedtls-dev libzstd-dev libmarkdown2-dev
    qt6-base-dev libsqlcipher-dev sqlcipher
    # The WeChat sign-in page.
    qt6-webengine-dev
    libcurl4-openssl-dev nlohmann-json3-dev libpcre2-dev libcpp-httplib-dev zlib1g-dev
    libxi-dev libxss-dev libx11-dev
    xvfb xauth python3
    # The window tests: a tray host, real keys through XTEST, CJK glyphs, window inspection and screenshots.
    trayer xdotool fonts-wqy-microhei x11-utils imagemagick
    # The docking tests also run under a window manager.
    openbox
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
