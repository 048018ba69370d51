#!/bin/sh
# Compiler launcher: ccache, with the sloppiness it needs to cache a compile that creates or
# uses one of CMake's precompiled headers (and only then). Usage: ccache-pch.sh <ccache> <compiler> <args>
for arg in "$@"; do
  case $arg in
    */cmake_pch.hxx | */cmake_pch.hxx.cxx)
      CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros"
      export CCACHE_SLOPPINESS
      break
      ;;
  esac
done
exec "$@"
