# Shared start-up of ./varenta, ./run-tests and .ci/run: install what the build needs, configure, build.
# Sourced, not run; the caller sets `set -euo pipefail`.
# shellcheck shell=bash disable=SC2034

VARENTA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

VARENTA_PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev
                  firebird3.0-server-core firebird3.0-utils libfbclient2 firebird-dev firebird3.0-examples)
# ./run-tests also checks the format and builds the fuzz targets with clang++.
VARENTA_TEST_PACKAGES=(clang libclang-rt-14-dev clang-format)

vb_say() { echo "varenta: $*" >&2; }

# Installs the Debian packages among "$@" that are not installed yet; nothing is fetched when all are there.
vb_ensure_packages() {
    if ! command -v dpkg-query >/dev/null 2>&1; then
        vb_say "no dpkg-query here; install by hand: $*"
        return 0
    fi
    local missing=() pkg
    for pkg in "$@"; do
        if [[ "$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null)" != "install ok installed" ]]; then
            missing+=("$pkg")
        fi
    done
    ((${#missing[@]} == 0)) && return 0

    local sudo=()
    if ((EUID != 0)); then
        if ! command -v sudo >/dev/null 2>&1; then
            vb_say "missing packages (${missing[*]}) and no sudo to install them"
            return 1
        fi
        sudo=(sudo)
    fi
    vb_say "installing ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}

# vb_configure DIR [CMAKE-ARGS...]: configures DIR once; later builds let Ninja re-run CMake when a list changes.
vb_configure() {
    local dir="$1"
    shift
    [[ -f "$dir/build.ninja" ]] && return 0
    vb_say "configuring ${dir#"$VARENTA_ROOT"/}"
    cmake -G Ninja -S "$VARENTA_ROOT" -B "$dir" "$@" >&2
}

# vb_build DIR [TARGET...]: progress goes to stderr so that a tool's own output on stdout stays clean.
vb_build() {
    local dir="$1"
    shift
    local rc=0
    ninja -C "$dir" "$@" 2>&1 |
        { grep -v -e '^ninja: Entering directory' -e '^ninja: no work to do' -e 'Re-checking globbed' || true; } >&2 ||
        rc=$?
    return "$rc"
}

# vb_check_rooms: the engine's rooms keep their private headers under internal/; no file outside a room includes
# one of them. And the rooms stand in layers, as engine/README.md draws them, base under script under model under
# compare: a file of the engine includes only from its own room or a room below it. Names each offending line
# and fails.
vb_check_rooms() {
    local out
    out="$(cd "$VARENTA_ROOT" && git ls-files -- '*.cpp' '*.h' 2>/dev/null |
        while IFS= read -r file; do
            [[ -f "$file" ]] || continue
            grep -Hn -o '#include "engine/[a-z]*/[^"]*"' "$file" |
                while IFS= read -r hit; do
                    local included="${hit#*\"}"
                    local room="${included#engine/}"
                    room="${room%%/*}"
                    if [[ "$included" == *'/internal/'* && "$file" != engine/"$room"/* ]]; then
                        echo "a private header of another room: $hit"
                    elif [[ "$file" == engine/*/* ]]; then
                        local own="${file#engine/}"
                        own="${own%%/*}"
                        local from to
                        from="$(vb_room_floor "$own")"
                        to="$(vb_room_floor "$room")"
                        if ((from < to)); then echo "engine/$own includes a room above it (engine/$room): $hit"; fi
                    fi
                done
        done)"
    [[ -z "$out" ]] && return 0
    while IFS= read -r hit; do vb_say "rooms: $hit"; done <<<"$out"
    return 1
}

# vb_room_floor ROOM: the floor of an engine room, from the ground up; an unknown room stands above all.
vb_room_floor() {
    case "$1" in
    base) echo 1 ;;
    script) echo 2 ;;
    model) echo 3 ;;
    compare) echo 4 ;;
    *) echo 9 ;;
    esac
}

# vb_check_format: clang-format --dry-run -Werror over the tracked .cpp and .h files; names each file that
# .clang-format does not hold for and fails. Without clang-format or outside a git checkout it says so and passes.
vb_check_format() {
    if ! command -v clang-format >/dev/null 2>&1; then
        vb_say "format check skipped: no clang-format"
        return 0
    fi
    local files
    if ! files="$(git -C "$VARENTA_ROOT" ls-files -- '*.cpp' '*.h' 2>/dev/null)"; then
        vb_say "format check skipped: not a git checkout"
        return 0
    fi
    local out rc=0 file
    # A tracked file deleted in the working tree is not checked.
    out="$(cd "$VARENTA_ROOT" &&
        printf '%s\n' "$files" | while IFS= read -r file; do if [[ -f "$file" ]]; then echo "$file"; fi; done |
        xargs -d '\n' -r -n 32 -P "$(nproc 2>/dev/null || echo 4)" clang-format --dry-run -Werror 2>&1)" || rc=$?
    ((rc == 0)) && return 0
    local bad
    bad="$(sed -n 's/^\(.*\):[0-9][0-9]*:[0-9][0-9]*: error: .*clang-format-violations.*/\1/p' <<<"$out" | sort -u)"
    if [[ -z "$bad" ]]; then
        # Not a format fault: clang-format itself failed (a bad .clang-format, a file it cannot read).
        printf '%s\n' "$out" >&2
        vb_say "format check: clang-format failed"
        return 1
    fi
    while IFS= read -r file; do
        vb_say "format: .clang-format does not hold for $file (clang-format -i $file)"
    done <<<"$bad"
    return 1
}
