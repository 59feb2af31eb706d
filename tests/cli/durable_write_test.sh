#!/usr/bin/env bash
# The launcher's saves as strace sees them: each new file is created under a name of its own
# ("<file>.<16 hex digits>.tmp", O_EXCL), forced onto the disk (fsync or fdatasync) after its last write
# and before the rename over the old file, and the folder forced onto the disk after the rename. Two saves
# use two names.
# Arguments: <quillfer-analyze> <launcher> <fixtures folder>.
set -euo pipefail
# for its scratch folder and fail; this script needs no display
. "$(dirname "$0")/launcher_scratch.sh"
tests_bin="$(cd "$(dirname "$launcher")/.." && pwd)/tests/launcher_collection_test"
[ -x "$tests_bin" ] || fail "no $tests_bin"
command -v strace >/dev/null || fail "no strace (scripts/install-deps.sh installs it)"

cd "$work"
strace -f -qq -o trace -e trace=fsync,fdatasync,rename,renameat,renameat2,openat,close,write \
    "$tests_bin" --gtest_also_run_disabled_tests --gtest_filter=LauncherState.DISABLED_TwoSavesUnderTrace \
    >log 2>&1 || { cat log; fail "save run"; }

/usr/bin/python3 - trace <<'PY' || fail "order of the system calls"
import re
import sys

TARGET = "saves/collection_state.ini"
FOLDER = "saves"
TEMPORARY = re.compile(re.escape(TARGET) + r"\.[0-9a-f]{16}\.tmp")
CALL = re.compile(r"\d+\s+(\w+)\((.*)\)\s+=\s+(-?\d+)")
QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')

# (call, path or paths, result, flags text); an fsync names the file its descriptor was opened on
events = []
open_files = {}
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    match = CALL.match(line)
    if not match:
        continue
    call, args, result = match.group(1), match.group(2), int(match.group(3))
    if call == "openat":
        path = QUOTED.search(args).group(1)
        if result >= 0:
            open_files[result] = path
        events.append(("open", path, result, args))
    elif call == "close":
        open_files.pop(int(args), None)
    elif call == "write":
        events.append(("write", open_files.get(int(args.split(",")[0]), "?"), result, ""))
    elif call in ("fsync", "fdatasync"):
        events.append(("flush", open_files.get(int(args), "?"), result, ""))
    elif call.startswith("rename"):
        events.append(("rename", tuple(QUOTED.findall(args)), result, ""))

problems = []
renames = [i for i, e in enumerate(events) if e[0] == "rename" and e[1][-1:] == (TARGET,)]
if len(renames) != 2:
    problems.append(f"{len(renames)} renames onto {TARGET}, expected 2")
names = []
start = 0
for at in renames:
    temporary = events[at][1][0]
    names.append(temporary)
    # from the end of the previous save to the creation of the next temporary file
    later = range(at + 1, len(events))
    end = next((i for i in later if events[i][0] == "open" and TEMPORARY.fullmatch(events[i][1])), len(events))
    before, after = events[start:at], events[at + 1 : end]
    start = at + 1
    if events[at][2] != 0:
        problems.append(f"rename of {temporary} failed")
    if not TEMPORARY.fullmatch(temporary):
        problems.append(f"temporary name {temporary} is not {TARGET}.<16 hex digits>.tmp")
    created = [i for i, e in enumerate(before) if e[0] == "open" and e[1] == temporary]
    if not created or "O_CREAT" not in before[created[0]][3] or "O_EXCL" not in before[created[0]][3]:
        problems.append(f"{temporary} not created with O_CREAT|O_EXCL before its rename")
    else:
        touched = [e[0] for e in before[created[0] :] if e[1] == temporary and e[0] in ("write", "flush")]
        if "write" not in touched or touched[-1] != "flush":
            problems.append(f"{temporary} not flushed after its last write and before its rename: {touched}")
        elif any(e[0] == "flush" and e[1] == temporary and e[2] != 0 for e in before):
            problems.append(f"a flush of {temporary} failed")
    if not any(e == ("flush", FOLDER, 0, "") for e in after):
        problems.append(f"folder {FOLDER} not flushed after the rename of {temporary}")
if len(set(names)) != len(names):
    problems.append(f"two saves shared a temporary name: {names}")

for e in events:
    if TARGET in e[1] or e[1] == FOLDER or e[0] == "rename":
        print(*e[:3])
for problem in problems:
    print("problem:", problem)
sys.exit(1 if problems else 0)
PY
# A save whose only failure is the folder's flush after the rename: strace makes every fsync of the
# folder fail with EIO; the card is in place, so the import must be reported as done, the failed flush on
# standard error (the test itself checks both).
settings_tests="$(dirname "$tests_bin")/launcher_settings_test"
mkdir cards
strace -f -qq -o /dev/null -P cards -e trace=fsync -e inject=fsync:error=EIO \
    "$settings_tests" --gtest_also_run_disabled_tests --gtest_filter=SaveImport.DISABLED_FolderFlushFails \
    >log 2>&1 || { cat log; fail "save with a failing folder flush"; }
echo "durable writes: ok"
