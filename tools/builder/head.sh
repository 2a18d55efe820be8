#!/bin/sh
# TavikBuilder runs this before TavikPack, with the source folder and the
# output image: $1 and $2. Add what should happen before each build.
printf 'TavikBuilder: packing %s\n' "$1"
printf '          into %s\n\n' "$2"
