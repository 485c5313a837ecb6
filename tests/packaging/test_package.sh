#!/usr/bin/env bash
# The Debian package as a user gets it: cpack makes it from the build folder, lintian finds no error in it,
# its AppStream data, desktop file and manual pages are clean, every package it depends on is there, and the
# program installed from it with dpkg into a throw-away root runs: its version, a plan and a short export,
# with a data folder that the installed program makes itself from its installed share folder.
# Usage: test_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/lumora-package-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/out/lumora_*_amd64.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || fail "cpack made no package"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# lintian: no error (warnings are printed for the reader).
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
grep -v 'running with root privileges' "$work/lintian.log" || true
if grep -q '^E:' "$work/lintian.log"; then fail "lintian reports errors"; fi

# Every package it depends on, at the version asked, is installed here (scripts/deps.sh installs the list).
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "the package has no Depends"
IFS=',' read -ra relations <<<"$depends"
for relation in "${relations[@]}"; do
    relation=$(echo "$relation" | sed 's/^ *//; s/ *$//')
    name=${relation%% *}
    installed=$(dpkg-query -W -f='${Status} ${Version}' "$name" 2>/dev/null || true)
    case $installed in
        "install ok installed "*) ;;
        *) fail "depends on $name, which is not installed" ;;
    esac
    if [[ $relation =~ \(([<>=]+)\ ([^\)]+)\) ]]; then
        op=${BASH_REMATCH[1]} version=${BASH_REMATCH[2]}
        case $op in '>=') op=ge ;; '<=') op=le ;; '=') op=eq ;; '>>') op=gt ;; '<<') op=lt ;; esac
        dpkg --compare-versions "${installed##* }" "$op" "$version" || fail "$relation: installed ${installed##* }"
    fi
done
for field in Recommends Suggests; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the package has no $field"
done

# Installed with dpkg into an empty root (its dependencies are this machine's, so they are not checked there).
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg --root="$root" --force-depends --force-not-root --log=/dev/null -i "$deb" >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; fail "dpkg -i"; }
dpkg --root="$root" -s lumora | grep -q '^Status: install ok installed' || fail "dpkg does not list lumora as installed"

id=$(dpkg-deb -c "$deb" | sed -n 's|.*usr/share/applications/\(.*\)\.desktop$|\1|p')
[ -n "$id" ] || fail "no desktop file"
for path in usr/bin/lumora usr/bin/lumora-cli usr/libexec/lumora/lumora-speech-worker usr/share/lumora/draft.dat usr/share/lumora/lumora-help.html \
    "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
    "usr/share/icons/hicolor/scalable/apps/$id.svg" usr/share/man/man1/lumora.1.gz usr/share/man/man1/lumora-cli.1.gz \
    usr/share/bash-completion/completions/lumora-cli usr/share/doc/lumora/copyright usr/share/doc/lumora/changelog.gz; do
    [ -e "$root/$path" ] || fail "not installed: /$path"
done
for size in 16 22 24 32 48 64 128 256; do
    png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
    [ -e "$png" ] || fail "no ${size}x${size} icon"
    file "$png" | grep -q "PNG image data, $size x $size" || fail "the ${size}x${size} icon is $(file -b "$png")"
done

appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }
if grep -qE '^(W|E):' "$work/appstream.log"; then cat "$work/appstream.log" >&2; fail "AppStream warnings"; fi
desktop-file-validate "$root/usr/share/applications/$id.desktop" >"$work/desktop.log" 2>&1 ||
    { cat "$work/desktop.log" >&2; fail "desktop-file-validate"; }
if grep -qE 'error|warning' "$work/desktop.log"; then cat "$work/desktop.log" >&2; fail "desktop file warnings"; fi
grep -q '^Exec=lumora %F$' "$root/usr/share/applications/$id.desktop" || fail "the desktop file does not take %F"
for page in lumora lumora-cli; do
    out=$(LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$out" ] || fail "man $page: $out"
done

# The installed program, with a home of its own: it makes its data folder from the installed share folder.
home="$work/home"
mkdir -p "$home"
run() { env -u LUMORA_HOME HOME="$home" XDG_DATA_HOME="$home/.local/share" "$@"; }
version=$(run "$root/usr/bin/lumora-cli" --version) || fail "lumora-cli --version"
[ "$version" = "lumora-cli $(dpkg-deb -f "$deb" Version)" ] || fail "version: $version"
printf '欢迎光临，本店营业时间为9:00-21:00。\n' >"$work/shop.txt"
run "$root/usr/bin/lumora-cli" plan "$work/shop.txt" >"$work/plan.json" || fail "lumora-cli plan"
[ "$(grep -c '"start"' "$work/plan.json")" = 2 ] || fail "the plan is not two segments: $(cat "$work/plan.json")"
run "$root/usr/bin/lumora-cli" plan --phonemes "$work/shop.txt" >"$work/phonemes.json" || fail "plan --phonemes"
grep -q '"phonemes"' "$work/phonemes.json" || fail "plan --phonemes shows no phonemes"
[ -f "$home/.local/share/lumora/draft.dat" ] || fail "the installed program made no data folder"
run "$root/usr/bin/lumora-cli" export "$work/shop.txt" "$work/shop.wav" >"$work/export.log" 2>&1 ||
    { cat "$work/export.log" >&2; fail "lumora-cli export"; }
seconds=$(soxi -D "$work/shop.wav")
awk -v s="$seconds" 'BEGIN { exit !(s > 1.0) }' || fail "the export is $seconds s long"
echo "installed program: $version; plan and a $seconds s export from the installed files"
