# The page's one Node. ui/package.json's engines names its version and tools/node's lockfile
# installs it (scripts/setup.sh); the two must agree. The page build and the end-to-end drivers
# run under that Node only, never under another one found on the machine.
set(PAVIX_NODE_BIN_DIR "${PROJECT_SOURCE_DIR}/tools/node/node_modules/.bin")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${PROJECT_SOURCE_DIR}/ui/package.json" "${PROJECT_SOURCE_DIR}/tools/node/package-lock.json")

file(READ "${PROJECT_SOURCE_DIR}/ui/package.json" ui_package_json)
string(JSON PAVIX_NODE_VERSION ERROR_VARIABLE engines_error GET "${ui_package_json}" engines node)
if(engines_error)
  message(FATAL_ERROR "ui/package.json names no engines.node version")
endif()
file(READ "${PROJECT_SOURCE_DIR}/tools/node/package-lock.json" node_lock_json)
foreach(arch x64 arm64)
  string(JSON locked ERROR_VARIABLE lock_error GET "${node_lock_json}" packages "node_modules/node-linux-${arch}" version)
  if(lock_error OR NOT locked STREQUAL PAVIX_NODE_VERSION)
    message(FATAL_ERROR "ui/package.json's engines name Node ${PAVIX_NODE_VERSION}, but tools/node/package-lock.json "
                        "locks node-linux-${arch} at '${locked}': change both together")
  endif()
endforeach()

set(PAVIX_NODE "")
if(EXISTS "${PAVIX_NODE_BIN_DIR}/node")
  execute_process(COMMAND "${PAVIX_NODE_BIN_DIR}/node" --version
                  OUTPUT_VARIABLE installed OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE node_status)
  if(NOT node_status EQUAL 0 OR NOT installed STREQUAL "v${PAVIX_NODE_VERSION}")
    message(FATAL_ERROR "tools/node holds Node '${installed}', the project pins ${PAVIX_NODE_VERSION}: run scripts/setup.sh")
  endif()
  set(PAVIX_NODE "${PAVIX_NODE_BIN_DIR}/node")
  message(STATUS "Node for the page: ${installed} (${PAVIX_NODE})")
else()
  message(STATUS "Node ${PAVIX_NODE_VERSION} is not installed in tools/node (scripts/setup.sh installs it)")
endif()
