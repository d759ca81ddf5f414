# The end-to-end and fault tests once more with every process under
# valgrind's memcheck, the test runner and each run of the program alike.
# Any memcheck error, or a leak of memory no longer reachable, fails the
# step. Uses the ci build of the step before.
set -euo pipefail
source tests/need.sh
need valgrind
logs="$PWD/build/valgrind"
rm -rf "$logs"
mkdir -p "$logs"
for t in e2e_tests fault_tests; do
	valgrind --tool=memcheck --trace-children=yes --error-exitcode=99 \
		--leak-check=full --errors-for-leak-kinds=definite,indirect \
		--log-file="$logs/$t.%p.log" "build/ci/tests/$t" --gtest_brief=1 >"$logs/$t.out" 2>&1 ||
		{ tail -c 20000 "$logs/$t.out"; echo "valgrind: $t failed"; exit 1; }
	tail -n 1 "$logs/$t.out"
done
# Each process's exit status already carries memcheck's verdict into the
# tests (99 is no status of the program's). The logs are read as well; one
# that the file-size-limit cases cut short before its summary is only
# counted.
bad=$(grep -l "ERROR SUMMARY: [1-9]" "$logs"/*.log || true)
if [ -n "$bad" ]; then
	cat $bad | head -200
	echo "valgrind: errors reported in $bad"
	exit 1
fi
echo "valgrind: $(ls "$logs"/*.log | wc -l) processes checked, no errors;" \
	"$(grep -L "ERROR SUMMARY" "$logs"/*.log | wc -l) logs cut short by a file-size limit"
