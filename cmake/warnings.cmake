# The warnings every file of ours is built with. CI turns them into errors
# (VELMORA_WARNINGS_AS_ERRORS, set by scripts/build when CI=true), so a change that adds a
# warning does not land.
#
# Left out: -Wmissing-field-initializers, which g++ 12 raises for designated initializers
# (`{.clock = …}`) whose omitted members have default values; that is the point of them.
option(VELMORA_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)
if(VELMORA_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()

# The C++ that qmlcachegen writes for the QML files of `target` names its lambdas'
# parameters as the enclosing function's (Qt 6.4): not our code, so -Wshadow is off there.
# Run at the end of the calling folder, after Qt has added the generated files.
function(velmora_quiet_generated_qml target)
  cmake_language(EVAL CODE "
    cmake_language(DEFER DIRECTORY [[${CMAKE_CURRENT_SOURCE_DIR}]] CALL _velmora_quiet_generated_qml [[${target}]])")
endfunction()

function(_velmora_quiet_generated_qml target)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(source MATCHES "/\\.rcc/qmlcache/")
      set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS -Wno-shadow)
    endif()
  endforeach()
endfunction()
