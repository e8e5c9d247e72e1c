# Sourced by the scripts that run tests: the sanitizers' settings, unless the
# caller has set its own. Expects the repository root as working folder.
#
# The leak checker walks each thread's dynamically allocated TLS blocks as
# it recorded them from __tls_get_addr; with this C library that record can
# hold a stale block (seen as a tracer crash after a passing GL test, more
# often on a loaded machine). Without the interception those blocks are
# plain heap reached from the thread's vector and are still scanned.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=0:intercept_tls_get_addr=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
