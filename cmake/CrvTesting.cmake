# Test registration shared by every folder. End-to-end suites find the built
# programs through CRV_BIN_DIR and the plugin modules through CRV_LIB_DIR.

set(CRV_PYTHON /usr/bin/python3 CACHE FILEPATH "Python interpreter with pytest (Debian's)")
find_program(CRV_NODE node REQUIRED)

set(CRV_TEST_ENVIRONMENT
  "CRV_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
  "CRV_LIB_DIR=${CMAKE_BINARY_DIR}/lib"
  "CRV_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
  "PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/harness"
  "PYTHONDONTWRITEBYTECODE=1"
  "NO_COLOR=1")

# Registers one suite run by an interpreter; KIND is its first label.
function(_crv_add_script_test name kind)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS;COMMAND" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${ARG_COMMAND} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${CRV_TEST_ENVIRONMENT}" TIMEOUT ${ARG_TIMEOUT} LABELS "${kind};${ARG_LABELS}")
endfunction()

# crv_add_pytest(NAME file.py [LABELS ...] [TIMEOUT s])
# Each test has a minute (pytest-timeout): one that hangs fails alone, with
# every thread's stack, while the suite's TIMEOUT bounds the whole file.
function(crv_add_pytest name file)
  _crv_add_script_test(${name} e2e ${ARGN}
    COMMAND ${CRV_PYTHON} -m pytest -q -p no:cacheprovider -p crvtest --timeout=60 ${CMAKE_CURRENT_SOURCE_DIR}/${file})
endfunction()

# crv_add_node_test(NAME file.mjs [LABELS ...] [TIMEOUT s])
function(crv_add_node_test name file)
  _crv_add_script_test(${name} node ${ARGN} COMMAND ${CRV_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/${file})
endfunction()

# crv_add_gtest(NAME target) registers a GoogleTest binary as one test.
function(crv_add_gtest name target)
  add_test(NAME ${name} COMMAND ${target} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${CRV_TEST_ENVIRONMENT}" TIMEOUT 300 LABELS unit)
endfunction()
