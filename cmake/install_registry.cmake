# Install step of the registry store (run by cmake --install): seeds a fresh
# store at QVREG_DEST from QVREG_SEED with QVREG_PROGRAM, unless a store is
# installed there already, and gives its files their rights:
#
#   local/HKLM.reg        0644  written by the administrator only
#   local/shared/         2775  the id table, written by the group QVREG_GROUP
#   local/shared/HKLM.reg 0664
#   local/accounts/       0700  the logon hashes, read by QVREG_SERVER_USER only
if(EXISTS "${QVREG_DEST}/local/HKLM.reg")
  message(STATUS "Keeping the installed registry: ${QVREG_DEST}")
  return()
endif()
message(STATUS "Seeding the registry: ${QVREG_DEST}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QVREG_ROOT=${QVREG_DEST} QVPW_BOOT_ID=installation
          ${QVREG_PROGRAM} import ${QVREG_SEED}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Cannot seed the registry at ${QVREG_DEST} (qvreg: ${rc})")
endif()
file(REMOVE "${QVREG_DEST}/local/HKLM.reg.lock" "${QVREG_DEST}/local/shared/HKLM.reg.lock")
file(MAKE_DIRECTORY "${QVREG_DEST}/local/shared" "${QVREG_DEST}/local/accounts")

set(dir_rights OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
               WORLD_EXECUTE)
file(CHMOD "${QVREG_DEST}" "${QVREG_DEST}/local" PERMISSIONS ${dir_rights})
file(CHMOD "${QVREG_DEST}/local/HKLM.reg" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(CHMOD "${QVREG_DEST}/local/accounts" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

if(NOT QVREG_GROUP STREQUAL "")
  execute_process(COMMAND chgrp "${QVREG_GROUP}" "${QVREG_DEST}/local/shared"
                          "${QVREG_DEST}/local/shared/HKLM.reg"
                  RESULT_VARIABLE rc ERROR_VARIABLE why)
  if(NOT rc EQUAL 0)
    message(WARNING "The registry's id table stays with the installing user's group: ${why}"
                    "Make the group ${QVREG_GROUP} and run chgrp -R ${QVREG_GROUP} "
                    "${QVREG_DEST}/local/shared, or configure with -DDALVQ_GROUP=<group>.")
  endif()
endif()
file(CHMOD "${QVREG_DEST}/local/shared" PERMISSIONS ${dir_rights} GROUP_WRITE SETGID)
file(CHMOD "${QVREG_DEST}/local/shared/HKLM.reg"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ GROUP_WRITE WORLD_READ)

if(NOT QVREG_SERVER_USER STREQUAL "")
  execute_process(COMMAND chown "${QVREG_SERVER_USER}" "${QVREG_DEST}/local/accounts"
                  RESULT_VARIABLE rc ERROR_VARIABLE why)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "Cannot give the logon hashes to ${QVREG_SERVER_USER}: ${why}")
  endif()
endif()
