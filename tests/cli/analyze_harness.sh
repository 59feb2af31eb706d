# Shared by the black-box scripts of quillfer-analyze (sourced): the arguments, a scratch folder, failure
# counting, one way to run the tool and one way to finish.
# Arguments of the sourcing script: <quillfer-analyze> <launcher (unused)> <fixtures dir>
set -u
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
fixtures=$(cd "$3" && pwd)
cli_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
# write-protected test folders must not survive the clean-up
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run <args...>: runs the tool, leaving $work/out, $work/err and $rc
run() {
    "$tool" "$@" >"$work/out" 2>"$work/err"
    rc=$?
}

# finish <name>: the script's verdict and exit status
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "$1: all checks passed"
    exit 0
}
