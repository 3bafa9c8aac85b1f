#!/bin/bash
# Installs the build into a temporary DESTDIR as a package would (prefix /usr) and
# checks what lands there: both programs in bin/, the menu entry (valid for
# desktop-file-validate), the icons and the manual pages; then the installed CLI codes
# the examples exactly as the built one does, and the installed desktop program finds
# every library it needs.
#
# Usage: install_test.sh BUILD_DIR EXAMPLES_DIR WITH_UI(0|1)
set -euo pipefail

build=$1
examples=$2
with_ui=$3
root=$(mktemp -d "${TMPDIR:-/tmp}/trevask-install.XXXXXX")
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$root" cmake --install "$build" --prefix /usr >"$root.log" 2>&1 || { cat "$root.log"; rm -f "$root.log"; fail "cmake --install"; }
rm -f "$root.log"
usr="$root/usr"

expected=(bin/trevask-cli share/man/man1/trevask-cli.1.gz)
[ "$with_ui" = 1 ] && expected+=(bin/trevask share/applications/trevask.desktop
    share/icons/hicolor/scalable/apps/trevask.svg share/icons/hicolor/48x48/apps/trevask.png
    share/man/man1/trevask.1.gz)
for file in "${expected[@]}"; do
    [ -f "$usr/$file" ] || fail "not installed: /usr/$file"
done
for program in "$usr"/bin/*; do
    [ -x "$program" ] || fail "not executable: $program"
done

# The CLI's manual page is its --help: every option of the help is in it.
page=$(gzip -dc "$usr/share/man/man1/trevask-cli.1.gz")
grep -q '^\.TH TREVASK-CLI 1\|^\.TH TREVASK-CLI "1"' <<<"$page" || fail "trevask-cli.1 has no title line"
for option in $("$usr/bin/trevask-cli" --help | grep -o -- '--[a-z-]*' | sort -u); do
    grep -qF -- "$(sed 's/-/\\-/g' <<<"$option")" <<<"$page" || fail "trevask-cli.1 lacks $option"
done

if [ "$with_ui" = 1 ]; then
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$usr/share/applications/trevask.desktop" || fail "the menu entry is not valid"
    fi
    grep -qx 'Exec=trevask' "$usr/share/applications/trevask.desktop" || fail "the menu entry does not start trevask"
    gzip -dc "$usr/share/man/man1/trevask.1.gz" | grep -q '^\.TH TREVASK 1' || fail "trevask.1 has no title line"
    head -c 8 "$usr/share/icons/hicolor/48x48/apps/trevask.png" | od -An -tx1 | grep -q '89 50 4e 47' || fail "trevask.png is no PNG"
    ! ldd "$usr/bin/trevask" | grep -q 'not found' || fail "trevask lacks libraries: $(ldd "$usr/bin/trevask" | grep 'not found')"
fi

# The installed CLI runs on its own and writes what the built one writes.
"$usr/bin/trevask-cli" --version | grep -q '^trevask-cli ' || fail "the installed trevask-cli does not run"
export SOURCE_DATE_EPOCH=0
"$usr/bin/trevask-cli" -o "$root/installed.nex" "$examples"/*.fas 2>/dev/null || fail "the installed trevask-cli failed"
"$build/cli/trevask-cli" -o "$root/built.nex" "$examples"/*.fas 2>/dev/null
cmp -s "$root/installed.nex" "$root/built.nex" || fail "the installed trevask-cli writes another file than the built one"
echo "install: all checks passed"
