# One interface target carries the warning flags; every project target links it,
# so warnings stay at zero without touching global flags.
add_library(rd_warnings INTERFACE)
if(MSVC)
  target_compile_options(rd_warnings INTERFACE /W4 /permissive-)
else()
  target_compile_options(rd_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Qt's logging macros are variadic and are called with no extra argument.
    target_compile_options(rd_warnings INTERFACE -Wno-gnu-zero-variadic-macro-arguments)
  endif()
endif()
