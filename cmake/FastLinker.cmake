# Links with LLVM's lld where the compiler can use it: a test executable with its debug
# information links in a quarter of the time GNU ld takes, and the suite links a hundred of them.
# RD_FAST_LINKER=OFF keeps the toolchain's default linker.
option(RD_FAST_LINKER "Link with lld when it is available" ON)
add_library(rd_linker INTERFACE)
if(RD_FAST_LINKER AND NOT MSVC)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" RD_HAVE_LLD)
  if(RD_HAVE_LLD)
    target_link_options(rd_linker INTERFACE -fuse-ld=lld)
  endif()
endif()
