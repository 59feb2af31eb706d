# Sourced by the analyser's benchmark scripts, with $root set to the repository: builds a release
# quillfer-analyze in build-bench-d and sets $tool to it, and $work to a scratch folder removed on exit.
build=$root/build-bench-d
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLFER_TESTS=OFF >/dev/null
cmake --build "$build" --target quillfer-analyze >/dev/null
tool=$build/analyze/quillfer-analyze
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
