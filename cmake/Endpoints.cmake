# Every endpoint and shared constant the console needs, chosen at configure time.
#
# RD_PROFILE picks a set of defaults:
#   production - reserved names under .example and documentation addresses (192.0.2.0/24),
#                so a build can never reach anything real by accident;
#   sandbox    - everything on loopback, served by rd-sandbox (sim/), trusting the sandbox CA.
# Each value can still be overridden on its own with -D<NAME>=...
set(RD_PROFILE "production" CACHE STRING "Endpoint profile: production or sandbox")
set_property(CACHE RD_PROFILE PROPERTY STRINGS production sandbox)

function(rd_endpoint name value doc)
  if(NOT DEFINED ${name})
    set(${name} "${value}" CACHE STRING "${doc}")
  endif()
endfunction()

if(RD_PROFILE STREQUAL "sandbox")
  set(_console_host "127.0.0.1:18443")
  set(_cloud_host "localhost")
  set(_fallback "127.0.0.1")
  set(_intra_cloud "127.0.0.2")
  set(_intra_other "127.0.0.3")
  set(_wechat_host "localhost")
  set(_trusted_ca "${RD_PKI_DIR_AT_RUN_TIME}/ca.pem")
elseif(RD_PROFILE STREQUAL "production")
  set(_console_host "console.velmora.example")
  set(_cloud_host "cloud.velmora.example")
  set(_fallback "192.0.2.46")
  set(_intra_cloud "192.0.2.10")
  set(_intra_other "192.0.2.11")
  set(_wechat_host "wechat.velmora.example")
  set(_trusted_ca "")
else()
  message(FATAL_ERROR "RD_PROFILE must be production or sandbox, not '${RD_PROFILE}'")
endif()

rd_endpoint(RD_ORGANIZATION_DOMAIN "velmora.example" "Organisation domain of the application identity")
rd_endpoint(RD_CONSOLE_HOST "${_console_host}" "Cloud console host[:port] of the login URL")
rd_endpoint(RD_CLOUD_SERVER_HOST "${_cloud_host}" "Default cloud server host (remote commands); also the default relay host")
rd_endpoint(RD_CLOUD_SERVER_INTRA_IP "${_intra_cloud}" "Intranet address of the cloud server")
rd_endpoint(RD_WECHAT_SERVER_HOST "${_wechat_host}" "Host of the wechat server section")
rd_endpoint(RD_WECHAT_SERVER_INTRA_IP "${_intra_other}" "Intranet address of the wechat server (also the console server's)")
rd_endpoint(RD_RELAY_HOST "${_cloud_host}" "Host name of the datagram relay")
rd_endpoint(RD_RELAY_FALLBACK_ADDRESS "${_fallback}" "IPv4 address used for the relay when its lookup fails")
rd_endpoint(RD_HEADER_BIAS "0x5A3C0000" "Bias added to the device number in the 4-byte datagram header")
rd_endpoint(RD_MAC_PREFIXES "02:4D:56;02:4D:58:10;02:4D:58:20;02:4D:57;02:4D:58;02:4D:59;02:4D:5A;02:4D:5B;02:4D:5C"
  "The nine MAC prefixes, in table order")
rd_endpoint(RD_TRUSTED_CA_FILE "${_trusted_ca}" "PEM file of an extra CA the console trusts (empty: system CAs only)")

list(LENGTH RD_MAC_PREFIXES _n)
if(NOT _n EQUAL 9)
  message(FATAL_ERROR "RD_MAC_PREFIXES must hold nine prefixes, it holds ${_n}")
endif()
set(RD_MAC_PREFIX_INITIALISERS "")
foreach(_p IN LISTS RD_MAC_PREFIXES)
  string(APPEND RD_MAC_PREFIX_INITIALISERS "    \"${_p}\",\n")
endforeach()

configure_file("${CMAKE_SOURCE_DIR}/util/EndpointDefaults.h.in" "${CMAKE_BINARY_DIR}/generated/util/EndpointDefaults.h" @ONLY)
message(STATUS "Endpoint profile: ${RD_PROFILE} (console ${RD_CONSOLE_HOST}, cloud ${RD_CLOUD_SERVER_HOST})")
