#!/bin/sh
# Runs the checked-in contacts scene through physics2d-scene: the whole
# event log must equal the checked-in one, and its begin and end lines the
# events that the oracle derives from the scene alone.
# Usage: physics2d_contacts_check.sh <physics2d-scene>
set -e
here=$(dirname "$0")
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$1" --contacts "$here/contacts.scene" > "$out"
diff -u "$here/contacts.expected" "$out"
python3 "$here/contacts_oracle.py" "$here/contacts.scene" "$out"
