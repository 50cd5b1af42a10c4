# The identities of the console (on the desktop) and of rd-exec (in AppStream), chosen at configure time:
#   RD_APP_ID - the application id: the organisation domain reversed plus the program's name
#               (velmora.example gives example.velmora.RemoteDebugger). The desktop entry and the
#               AppStream metainfo are named after it, and the window reports it as its desktop
#               file name, so that a desktop shell finds the entry (and the icon) of the window.
#               Follows RD_ORGANIZATION_DOMAIN unless given on its own with -DRD_APP_ID=...
#   RD_EXEC_APP_ID - rd-exec's AppStream id: RD_APP_ID with RdExec as the program's name
#               (example.velmora.RdExec), so that both ids always follow the one domain.
# The version is the project version; generated/platform/AppInfo.h carries both to the code.
if(NOT RD_APP_ID)
  string(REPLACE "." ";" _labels "${RD_ORGANIZATION_DOMAIN}")
  list(REVERSE _labels)
  string(JOIN "." RD_APP_ID ${_labels} "RemoteDebugger")
endif()
if(NOT RD_APP_ID MATCHES "^[A-Za-z][A-Za-z0-9_]*(\\.[A-Za-z][A-Za-z0-9_]*)+$")
  message(FATAL_ERROR "RD_APP_ID '${RD_APP_ID}' is not a reverse domain name of letters, digits and '_' "
    "(a desktop file id; set -DRD_APP_ID=... when the organisation domain has a '-')")
endif()
string(REGEX REPLACE "[^.]+$" "RdExec" RD_EXEC_APP_ID "${RD_APP_ID}")

configure_file("${CMAKE_SOURCE_DIR}/platform/AppInfo.h.in" "${CMAKE_BINARY_DIR}/generated/platform/AppInfo.h" @ONLY)
message(STATUS "Application ${RD_APP_ID} (rd-exec ${RD_EXEC_APP_ID}), version ${PROJECT_VERSION}")
