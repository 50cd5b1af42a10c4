# The LZMA SDK ships as C sources in Debian's lzma-dev under /usr/include/lzma.
# We compile the encoder, decoder and match finder from there into a static library.
# That folder also holds liblzma's own headers, so it is only a private include path here;
# users get a folder that holds nothing but the SDK headers they need.
set(RD_LZMA_SDK_DIR "/usr/include/lzma" CACHE PATH "Folder with the LZMA SDK C sources (LzmaEnc.c, LzmaDec.c, LzFind.c)")

foreach(_f LzmaEnc.c LzmaDec.c LzFind.c LzmaEnc.h LzmaDec.h LzFind.h LzHash.h Types.h)
  if(NOT EXISTS "${RD_LZMA_SDK_DIR}/${_f}")
    message(FATAL_ERROR "LZMA SDK file ${_f} not found in ${RD_LZMA_SDK_DIR}; install Debian's lzma-dev")
  endif()
endforeach()

set(_rd_lzma_public "${CMAKE_BINARY_DIR}/lzma_sdk_include")
foreach(_h LzmaEnc.h LzmaDec.h Types.h)
  configure_file("${RD_LZMA_SDK_DIR}/${_h}" "${_rd_lzma_public}/lzma_sdk/${_h}" COPYONLY)
endforeach()

add_library(lzma_sdk STATIC
  "${RD_LZMA_SDK_DIR}/LzmaEnc.c"
  "${RD_LZMA_SDK_DIR}/LzmaDec.c"
  "${RD_LZMA_SDK_DIR}/LzFind.c")
target_include_directories(lzma_sdk PRIVATE "${RD_LZMA_SDK_DIR}" INTERFACE "${_rd_lzma_public}")
# Single-threaded match finder: LzFindMt is not part of the package.
target_compile_definitions(lzma_sdk PUBLIC _7ZIP_ST)
set_target_properties(lzma_sdk PROPERTIES POSITION_INDEPENDENT_CODE ON C_VISIBILITY_PRESET hidden)
target_link_libraries(lzma_sdk PRIVATE rd_sanitizers)
if(NOT MSVC)
  target_compile_options(lzma_sdk PRIVATE -w)
endif()
