# Shared by ./run and ./test: install what is missing, then build into build/.
# Sourced, not run.

QUORVANE_PACKAGES=(cmake g++ make qt6-base-dev qt6-base-dev-tools libgl-dev
                   desktop-file-utils appstream dpkg-dev pkg-config libenchant-2-dev hunspell-en-us hunspell-en-gb
                   xvfb xauth xdotool xclip libx11-protocol-perl openbox clang libclang-rt-14-dev fonts-dejavu-core
                   cmark libcmark-dev strace lintian cmark-gfm python3-markdown-it python3-commonmark
                   libparse-bbcode-perl python3-html5lib ccache)

quorvane_install() {
    local missing=()
    for p in "${QUORVANE_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        return 1
    fi
    echo "Installing: ${missing[*]}"
    apt-get update -qq || return 1
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" || return 1
}

quorvane_build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null || return 1
    cmake --build build -j"$(nproc)"
}
