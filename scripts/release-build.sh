# Sourced by the run scripts, from the checkout's root: release_build <target>... sets up
# the machine and builds the targets in the release preset. The tree is configured only
# when it is not yet, or when the presets changed since; a changed CMake file makes the
# build itself configure again. A second start of a built tree so builds nothing.
release_build() {
  bash scripts/setup.sh
  if [ ! -f build/release/build.ninja ] || [ CMakePresets.json -nt build/release/build.ninja ]; then
    cmake --preset release >/dev/null
  fi
  cmake --build --preset release -j "$(nproc)" --target "$@"
}
