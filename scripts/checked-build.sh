# Sourced by scripts/test.sh and scripts/fuzz.sh: the one checked build that
# both use. clang with AddressSanitizer, UndefinedBehaviorSanitizer and
# libFuzzer's coverage in every library, so that the unit tests and the fuzz
# targets share one compilation of the libraries. The statistical tests are
# left out: they run in an optimised build of their own.
checked_build_dir=$(realpath -m "${MALVEXA_TEST_BUILD_DIR:-build-checked}")

configure_checked_build() {
  CXX=clang++ cmake -S . -B "$checked_build_dir" -DCMAKE_BUILD_TYPE=Debug -DMALVEXA_SANITIZE=ON \
    -DMALVEXA_TESTS=ON -DMALVEXA_STATISTICAL_TESTS=OFF -DMALVEXA_FUZZ=ON -DCMAKE_CXX_FLAGS="-O1 -g"
}
