# RD_UNITY_BUILD=ON compiles the product libraries in batches of sources (CMake's unity build):
# each batch parses Qt's headers once instead of once per file. For whole builds, such as CI's
# (scripts/test.sh); an edit then recompiles its whole batch, so it is off by default.
option(RD_UNITY_BUILD "Compile the product libraries in batches of sources" OFF)

# rd_unity_build(<targets...>): the targets whose sources are compiled in batches.
function(rd_unity_build)
  if(RD_UNITY_BUILD)
    set_target_properties(${ARGN} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()
