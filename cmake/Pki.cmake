# Certificates for the sandbox and the tests, made with openssl at build time into the build
# tree (never committed). Targets that need them depend on rd_pki.
find_program(RD_OPENSSL openssl REQUIRED)
set(RD_PKI_DIR "${CMAKE_BINARY_DIR}/sandbox-pki")
add_custom_command(
  OUTPUT "${RD_PKI_DIR}/.complete"
  COMMAND bash "${CMAKE_SOURCE_DIR}/scripts/make-pki.sh" "${RD_PKI_DIR}"
  DEPENDS "${CMAKE_SOURCE_DIR}/scripts/make-pki.sh"
  COMMENT "Making sandbox certificates")
add_custom_target(rd_pki ALL DEPENDS "${RD_PKI_DIR}/.complete")
# The folder as the built programs name it: a Windows build runs under wine, whose drive Z:
# is the Linux root.
if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(RD_PKI_DIR_AT_RUN_TIME "Z:${RD_PKI_DIR}")
else()
  set(RD_PKI_DIR_AT_RUN_TIME "${RD_PKI_DIR}")
endif()
