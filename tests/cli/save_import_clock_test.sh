#!/usr/bin/env bash
# Memory card fixtures and imports end to end: the fixtures regenerate byte for byte (ICU's uconv and
# ImageMagick included); two imports within one frozen second keep two backups named after the local
# time, and the card they leave is checked with cmp, xxd and the directory checksums; FIFOs where files
# are expected block no reader.
# Arguments: <quillfer-analyze> <launcher> <fixtures folder>.
set -euo pipefail
launcher=$2
fixtures=$3
tests_bin="$(cd "$(dirname "$launcher")/.." && pwd)/tests/launcher_settings_test"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
[ -x "$tests_bin" ] || fail "no $tests_bin"
# the tests may be built with AddressSanitizer, which must not object to libfaketime coming first
export ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0

# 1. the committed fixtures are what the generators make now
/usr/bin/python3 "$fixtures/cards/make.py" "$work/cards"
bash "$fixtures/savestates/make.sh" "$work/savestates"
for kind in cards savestates; do
    for made in "$work/$kind"/*; do
        cmp "$made" "$fixtures/$kind/$(basename "$made")" || fail "$kind/$(basename "$made") differs from its generator"
    done
done

# 2. two imports in one frozen second, local time three hours east of UTC
mkdir "$work/run"
cd "$work/run"
TZ=XYZ-3 faketime -f "2026-03-04 05:06:07" "$tests_bin" --gtest_also_run_disabled_tests \
    --gtest_filter=SaveImport.DISABLED_ImportUnderFixedClock >log 2>&1 || { cat log; fail "import run"; }
[ "$(ls saves/respaldos)" = "$(printf 'card1-20260304-050607-2.mcd\ncard1-20260304-050607.mcd')" ] ||
    fail "backups: $(ls saves/respaldos)"
expected_report="Respaldo: respaldos/card1-20260304-050607.mcd
Importada: PSV SAVE
Respaldo: respaldos/card1-20260304-050607-2.mcd
Reemplazada: Single save"
[ "$(cat reports.txt)" = "$expected_report" ] || fail "reports: $(cat reports.txt)"
cmp saves/respaldos/card1-20260304-050607.mcd "$fixtures/cards/raw.mcd" || fail "first backup"
cmp saves/respaldos/card1-20260304-050607-2.mcd "$fixtures/cards/raw_psv.mcd" || fail "second backup"

card=saves/card1.mcd
[ "$(stat -c %s $card)" = 131072 ] || fail "card size"
[ -z "$(find saves -maxdepth 1 -name '*.tmp')" ] || fail "temporary file left: $(ls saves)"
# ALPHA's frames 2-3 now hold the single save: first block (size 16384, link to frame 3), last block
name_hex=$(printf 'BESLUS-01234ALPHA' | xxd -p)
frame2=$(xxd -s 256 -l 30 -p $card | tr -d '\n')
[ "$frame2" = "51000000004000000200${name_hex}000000" ] || fail "frame 2: $frame2"
frame3=$(xxd -s 384 -l 10 -p $card)
[ "$frame3" = "5300000000000000ffff" ] || fail "frame 3: $frame3"
cmp -i 16384:128 -n 16384 $card "$fixtures/cards/single.mcs" || fail "blocks 2-3"
cmp -n 16384 $card "$fixtures/cards/raw_psv.mcd" || fail "frame 0, frame 1 and block 1"
# byte 127 of each of the 16 directory frames is the XOR of its bytes 0-126
frame=0
while read -r hex; do
    sum=0
    for ((i = 0; i < 254; i += 2)); do sum=$((sum ^ 16#${hex:i:2})); done
    [ $sum = $((16#${hex:254:2})) ] || fail "checksum of frame $frame"
    frame=$((frame + 1))
done < <(xxd -p -c 128 -l 2048 $card)
[ $frame = 16 ] || fail "read $frame frames"

# 3. FIFOs are not files
mkdir "$work/fifos"
cd "$work/fifos"
mkfifo fifo card1.mcd psx_crash.txt
timeout 60 "$tests_bin" --gtest_also_run_disabled_tests --gtest_filter=SpecialFiles.DISABLED_FifosAreNotRead \
    >log 2>&1 || { cat log; fail "FIFO run"; }
echo "save import: ok"
