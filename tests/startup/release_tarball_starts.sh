#!/usr/bin/env bash
# Packs the built program as the release tarball of this machine's Debian release, unpacks it into
# a fresh folder, and starts the unpacked program on the test display: its window must come up and
# stay. Signed (with a key made here), the tarball is named in the manifest by its release, beside
# what an earlier run added for the other release.
set -eu
source_dir=$1 program=$2 home=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$source_dir/scripts/release" --program "$program" "$work/out" >/dev/null
release=deb$(. /etc/os-release && echo "${VERSION_ID%%.*}")
tarball=$(ls "$work"/out/nestlane-*-linux-"$(uname -m)-$release".tar.gz) || { echo "no tarball named for $release: $(ls "$work/out")"; exit 1; }
mkdir "$work/unpacked"
tar -xzf "$tarball" -C "$work/unpacked"
folder=$(ls -d "$work"/unpacked/nestlane-*)
[ "$(cat "$folder/nestlane-self-contained")" = "nestlane
web-extensions" ] || { echo "the marker does not list the folder"; exit 1; }
[ "$(ls "$folder" | sort | tr '\n' ' ')" = "nestlane nestlane-self-contained web-extensions " ] || { echo "unexpected files: $(ls "$folder")"; exit 1; }
[ "$(ls "$folder/web-extensions")" = "nestlane-content.so" ] || { echo "unexpected extensions: $(ls "$folder/web-extensions")"; exit 1; }
if command -v minisign >/dev/null; then
  minisign -G -W -p "$work/maker.pub" -s "$work/maker.key" >/dev/null
  mkdir "$work/signed"
  # The other release's tarball, as its run left the manifest (its signature is not looked at here).
  other=$([ "$release" = deb12 ] && echo deb13 || echo deb12)
  "$source_dir/scripts/release" --program "$program" --key "$work/maker.key" --url https://updates.example/1 "$work/signed" >/dev/null 2>&1
  version=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["version"])' "$work/signed/latest.json")
  : >"$work/other.minisig"
  "$source_dir/scripts/write-manifest" --add-to "$work/signed/latest.json" "$version" "https://updates.example/1/other.tar.gz" \
    "$work/other.minisig" "$(uname -m)" "$other" >"$work/both.json"
  python3 - "$work/both.json" "$(uname -m)" "$release" "$(basename "$tarball")" <<'CHECK' || exit 1
import json, sys
manifest, arch, release, name = json.load(open(sys.argv[1])), sys.argv[2], sys.argv[3], sys.argv[4]
platforms = manifest['platforms']
expected = {f'linux-{arch}-deb12-tar', f'linux-{arch}-deb13-tar', f'linux-{arch}-tar'}
if set(platforms) != expected:
    sys.exit(f'the manifest lists {sorted(platforms)}, not {sorted(expected)}')
if platforms[f'linux-{arch}-{release}-tar']['url'] != f'https://updates.example/1/{name}':
    sys.exit(f'the manifest names {platforms[f"linux-{arch}-{release}-tar"]["url"]} for {release}')
if platforms[f'linux-{arch}-tar'] != platforms[f'linux-{arch}-deb12-tar']:
    sys.exit('copies before 0.7.0 are not offered the Debian 12 tarball')
CHECK
fi
# Not exec: the unpacked folder is removed when the check is done.
"$(dirname "$0")/window_stays_up.sh" "$folder/nestlane" "$home"
