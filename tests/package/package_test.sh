#!/usr/bin/env bash
# The Debian package, tried as a user meets it: built by CPack into a scratch folder, listed,
# unpacked into a scratch root (dpkg-deb -x), and its programs, Python module, manual pages,
# completion and metadata run from there.
#   package_test.sh CHECK BUILD_DIR SCRATCH_DIR   (CPACK, VERSION, APP_ID, SAMPLE from ctest)
# Exit 77 is a skip (a tool the check needs is missing).
set -euo pipefail
check=$1 build=$2 dir=$3
root=$dir/root

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
deb() {
    local files=("$dir"/ortax_*.deb)
    [ -f "${files[0]}" ] || fail "no package in $dir"
    echo "${files[0]}"
}

case $check in
build)
    rm -rf "$dir"
    mkdir -p "$dir"
    if ! "$CPACK" -G DEB --config "$build/CPackConfig.cmake" -B "$dir" >"$dir/cpack.log" 2>&1; then
        cat "$dir/cpack.log"
        fail "cpack failed"
    fi
    rm -rf "$dir/_CPack_Packages"
    dpkg-deb -x "$(deb)" "$root"
    echo "built and unpacked $(basename "$(deb)")"
    ;;

files)
    contents=$(dpkg-deb -c "$(deb)")
    echo "$contents"
    for path in usr/bin/ortax usr/bin/ortax-cli \
        usr/share/man/man1/ortax.1.gz usr/share/man/man1/ortax-cli.1.gz \
        usr/share/bash-completion/completions/ortax-cli \
        "usr/share/applications/$APP_ID.desktop" "usr/share/metainfo/$APP_ID.metainfo.xml" \
        usr/share/icons/hicolor/16x16/apps/ortax.png usr/share/icons/hicolor/256x256/apps/ortax.png \
        usr/share/doc/ortax/copyright usr/share/doc/ortax/changelog.gz \
        usr/lib/python3/dist-packages/ortax/__init__.py; do
        grep -q " \./$path\$" <<<"$contents" || fail "$path is not in the package"
    done
    grep -q ' \./usr/lib/python3/dist-packages/ortax/_ortax\.cpython-.*\.so$' <<<"$contents" ||
        fail "the compiled module is not in the package"
    # Everything under /usr, nothing of the build tree, no bytecode.
    if grep -v -E ' \./(usr/.*)?$' <<<"$contents"; then fail "files outside /usr"; fi
    if grep -E '__pycache__|\.pyc$|CMakeFiles|_CPack' <<<"$contents"; then fail "build files packed"; fi

    dpkg-deb -f "$(deb)"
    [ "$(dpkg-deb -f "$(deb)" Package)" = ortax ] || fail "the package is not named ortax"
    [ "$(dpkg-deb -f "$(deb)" Version)" = "$VERSION" ] || fail "the version is not $VERSION"
    depends=$(dpkg-deb -f "$(deb)" Depends)
    names=$(tr ',|' '\n\n' <<<"$depends" | sed -E 's/\(.*\)//; s/:any//; s/ //g' | sort -u)
    # dpkg-shlibdeps' names of the libraries, and the ones it cannot see.
    for name in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 \
        qt6-image-formats-plugins qt6-qpa-plugins python3-numpy python3; do
        grep -qxF "$name" <<<"$names" || fail "Depends lacks $name: $depends"
    done
    # Each is a Debian package this system has installed or can install.
    for name in $names; do
        dpkg-query -W -f '${Status}\n' "$name" 2>/dev/null | grep -q 'install ok installed' ||
            apt-cache show "$name" >/dev/null 2>&1 || fail "no Debian package $name"
    done
    # And this system satisfies every version the package asks for.
    if ! dpkg-checkbuilddeps -d "$depends" /dev/null 2>"$dir/deps.err"; then
        cat "$dir/deps.err"
        fail "unmet dependencies"
    fi
    for script in postinst prerm; do
        dpkg-deb -I "$(deb)" "$script" >/dev/null || fail "no $script"
    done
    # A postrm would keep the package listed (state rc) after apt-get remove until a purge.
    if dpkg-deb -I "$(deb)" postrm >/dev/null 2>&1; then fail "the package has a postrm"; fi
    ;;

cli)
    cli=$root/usr/bin/ortax-cli
    [ "$("$cli" --version)" = "ortax-cli $VERSION" ] || fail "ortax-cli --version: $("$cli" --version)"
    # The window's --version and --help need no display.
    gui=$root/usr/bin/ortax
    [ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$gui" --version)" = "ortax $VERSION" ] ||
        fail "ortax --version"
    env -u DISPLAY -u WAYLAND_DISPLAY "$gui" --help | grep -q -- '--lang ja|en' || fail "ortax --help"
    out=$("$cli" lines "$SAMPLE")
    echo "$out"
    grep -qE '^origin .* [1-9][0-9]* lines?$' <<<"$out" || fail "ortax-cli lines found nothing"
    # A PNG goes through Qt's readers.
    if command -v convert >/dev/null 2>&1; then
        convert "$SAMPLE" "$dir/lines.png"
        "$cli" lines "$dir/lines.png" >"$dir/png.txt" || fail "ortax-cli lines on a PNG"
        [ "$(tail -n +2 "$dir/png.txt")" = "$(tail -n +2 <<<"$out")" ] ||
            fail "the PNG's lines differ from the BMP's"
    fi
    ;;

python)
    site=$root/usr/lib/python3/dist-packages
    [ -d "$site/ortax" ] || exit 77
    # From /, with the unpacked dist-packages first and no help from the environment.
    cd /
    env -u PYTHONPATH -u LD_LIBRARY_PATH /usr/bin/python3 -B -c "
import sys
sys.path.insert(0, '$site')
import ortax
assert ortax.__file__.startswith('$site'), ortax.__file__
version = getattr(ortax, '__version__', None)
assert version in (None, '$VERSION'), version
lines = ortax.find_lines('$SAMPLE')
assert len(lines) > 0, lines
print('ortax', version, 'from', ortax.__file__, len(lines), 'lines')
"
    ;;

manuals)
    for page in ortax-cli ortax; do
        file=$root/usr/share/man/man1/$page.1.gz
        warnings=$(zcat "$file" | groff -man -Tutf8 -ww -z 2>&1)
        [ -z "$warnings" ] || fail "$page.1: $warnings"
        if command -v man >/dev/null 2>&1; then
            text=$(MANWIDTH=80 man --warnings -l "$file" 2>"$dir/man.err")
            [ ! -s "$dir/man.err" ] || fail "man -l $page.1: $(cat "$dir/man.err")"
            grep -q "^NAME" <<<"$text" || fail "man -l $page.1 shows no NAME"
        fi
    done
    # Every command and option ortax-cli takes is in its page.
    page=$(zcat "$root/usr/share/man/man1/ortax-cli.1.gz")
    while read -r name words; do
        [ "$name" = - ] || grep -qF "\\fB$name\\fR" <<<"$page" || fail "ortax-cli.1 lacks $name"
        for w in $words; do
            w=${w%=}
            grep -qF "\\fB${w//-/\\-}\\fR" <<<"$page" || fail "ortax-cli.1 lacks $w"
        done
    done < <("$root/usr/bin/ortax-cli" --completion-words)
    ;;

completion)
    script=$root/usr/share/bash-completion/completions/ortax-cli
    # COMP_WORDS as readline hands them over; REPLY is the offer.
    complete_words() {
        bash --norc --noprofile -c '
            [ -z "$1" ] || source "$1"
            source "$2"
            shift 2
            COMP_WORDS=("$@")
            COMP_CWORD=$(($# - 1))
            COMP_LINE="$*"
            COMP_POINT=${#COMP_LINE}
            _ortax_cli
            echo "${COMPREPLY[*]}"' complete "$@"
    }
    loaders=("")
    [ -f /usr/share/bash-completion/bash_completion ] &&
        loaders+=(/usr/share/bash-completion/bash_completion)
    for loader in "${loaders[@]}"; do
        [ "$(complete_words "$loader" "$script" ortax-cli li)" = lines ] || fail "li: not lines"
        [ "$(complete_words "$loader" "$script" ortax-cli --max-pixels 99 tr)" = transform ] ||
            fail "--max-pixels 99 tr: not transform"
        [ "$(complete_words "$loader" "$script" ortax-cli lines in.png --form)" = --format ] ||
            fail "lines --form: not --format"
        [ "$(complete_words "$loader" "$script" ortax-cli run x --no-profile-d)" = \
            --no-profile-data ] || fail "run --no-profile-d: not --no-profile-data"
        [ -z "$(complete_words "$loader" "$script" ortax-cli invert --segm)" ] ||
            fail "invert offers lines' options"
    done
    ;;

metainfo)
    command -v appstreamcli >/dev/null 2>&1 || exit 77
    appstreamcli validate --no-net "$root/usr/share/metainfo/$APP_ID.metainfo.xml"
    if command -v desktop-file-validate >/dev/null 2>&1; then
        desktop-file-validate "$root/usr/share/applications/$APP_ID.desktop"
    fi
    ;;

*)
    fail "unknown check $check"
    ;;
esac
