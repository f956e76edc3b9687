# The one way tests are added:
#   velmora_add_test(<name> SOURCES <files…> [KEYRING] [WITHOUT_PROGRAM]
#                    [LABELS <labels…>] [LIBRARIES <libs…>] [TIMEOUT <seconds>])
# Builds a QtTest executable named tst_<what it tests> and runs it in a fresh temporary
# home (offscreen) through scripts/test-env. It links the application library unless
# WITHOUT_PROGRAM (tests of the tunnel service, the probe or the tools, which link what
# they test themselves); KEYRING runs it inside a private session bus with an unlocked
# Secret Service.
set(VELMORA_TEST_ENV ${CMAKE_SOURCE_DIR}/scripts/test-env)

function(velmora_add_test name)
  cmake_parse_arguments(TEST "KEYRING;WITHOUT_PROGRAM" "TIMEOUT" "SOURCES;LABELS;LIBRARIES" ${ARGN})
  qt_add_executable(${name} ${TEST_SOURCES})
  if(NOT TEST_WITHOUT_PROGRAM)
    target_link_libraries(${name} PRIVATE velmora_core velmora_coreplugin)
  endif()
  target_link_libraries(${name} PRIVATE Qt6::Test Qt6::QuickTest ${TEST_LIBRARIES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  set(wrapper ${VELMORA_TEST_ENV})
  if(TEST_KEYRING)
    list(APPEND wrapper --keyring)
  endif()
  if(NOT TEST_TIMEOUT)
    set(TEST_TIMEOUT 300)
  endif()
  add_test(NAME ${name} COMMAND ${wrapper} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES LABELS "${TEST_LABELS}" TIMEOUT ${TEST_TIMEOUT})
endfunction()
