# velmora_add_test(<name> SOURCES <files…> [KEYRING] [LABELS <labels…>] [LIBRARIES <libs…>])
# Builds a QtTest executable against the application library and runs it in a fresh
# temporary home (offscreen); KEYRING runs it inside a private session bus with an
# unlocked Secret Service.
set(VELMORA_TEST_ENV ${CMAKE_SOURCE_DIR}/scripts/test-env)

function(velmora_add_test name)
  cmake_parse_arguments(TEST "KEYRING" "" "SOURCES;LABELS;LIBRARIES" ${ARGN})
  qt_add_executable(${name} ${TEST_SOURCES})
  target_link_libraries(${name} PRIVATE velmora_core velmora_coreplugin Qt6::Test ${TEST_LIBRARIES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  set(wrapper ${VELMORA_TEST_ENV})
  if(TEST_KEYRING)
    list(APPEND wrapper --keyring)
  endif()
  add_test(NAME ${name} COMMAND ${wrapper} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES LABELS "${TEST_LABELS}" TIMEOUT 300)
endfunction()
