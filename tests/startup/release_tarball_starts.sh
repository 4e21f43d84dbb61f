#!/usr/bin/env bash
# Packs the built program as the release tarball, unpacks it into a fresh folder, and starts the
# unpacked program on the test display: its window must come up and stay.
set -eu
source_dir=$1 program=$2 home=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$source_dir/scripts/release" --program "$program" "$work/out" >/dev/null
tarball=$(ls "$work"/out/nestlane-*-linux-*.tar.gz)
mkdir "$work/unpacked"
tar -xzf "$tarball" -C "$work/unpacked"
folder=$(ls -d "$work"/unpacked/nestlane-*)
[ "$(cat "$folder/nestlane-self-contained")" = "nestlane" ] || { echo "the marker does not list the folder"; exit 1; }
[ "$(ls "$folder" | sort | tr '\n' ' ')" = "nestlane nestlane-self-contained " ] || { echo "unexpected files: $(ls "$folder")"; exit 1; }
# Not exec: the unpacked folder is removed when the check is done.
"$(dirname "$0")/window_stays_up.sh" "$folder/nestlane" "$home"
