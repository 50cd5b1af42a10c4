# RD_SANITIZE=ON builds every project target with AddressSanitizer and UndefinedBehaviorSanitizer.
# RD_BUILD_FUZZERS=ON (clang only) adds libFuzzer's coverage instrumentation to the same targets.
# RD_FUZZ_SANITIZERS picks the sanitizers of a fuzz build: "address,undefined" (the default) or
# "undefined" alone for long runs of targets whose cost is the allocator (scripts/fuzz.sh --fast).
# RD_FUZZ_COVERAGE=OFF leaves the coverage instrumentation out of everything but the fuzz targets'
# own sources: for a tree that runs the test suite under the sanitizers and only replays the
# fuzz corpus (the instrumentation makes every compile half as slow again and every test slower).
option(RD_SANITIZE "Build with ASan and UBSan" OFF)
option(RD_FUZZ_COVERAGE "Coverage instrumentation for libFuzzer in every target of a fuzz build" ON)
set(RD_FUZZ_SANITIZERS "address,undefined" CACHE STRING "Sanitizers of a fuzz build")
add_library(rd_sanitizers INTERFACE)
set(_rd_sanitizers "address,undefined")
if(RD_BUILD_FUZZERS AND NOT RD_SANITIZE)
  set(_rd_sanitizers "${RD_FUZZ_SANITIZERS}")
endif()
if(RD_SANITIZE OR RD_BUILD_FUZZERS)
  target_compile_options(rd_sanitizers INTERFACE -fsanitize=${_rd_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(rd_sanitizers INTERFACE -fsanitize=${_rd_sanitizers})
endif()
if(RD_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "RD_BUILD_FUZZERS needs clang (CC=clang CXX=clang++)")
  endif()
  if(RD_FUZZ_COVERAGE)
    target_compile_options(rd_sanitizers INTERFACE -fsanitize=fuzzer-no-link)
  endif()
endif()

# Options every target of the project shares.
add_library(rd_options INTERFACE)
target_link_libraries(rd_options INTERFACE rd_warnings rd_sanitizers rd_linker)
target_compile_definitions(rd_options INTERFACE QT_DEPRECATED_WARNINGS)
if(WIN32)
  # windows.h without its min and max macros, which break std::min and std::max in any file
  # compiled after it (a unity batch included).
  target_compile_definitions(rd_options INTERFACE NOMINMAX)
endif()
