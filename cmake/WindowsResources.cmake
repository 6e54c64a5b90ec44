# What Windows reads from a program file before it starts or shows it: the
# manifest (the rights the program runs with and, for a program with windows,
# the common controls' visual style), the version record and the icon that
# Explorer and the task manager show. One line gives a program all three, from
# resources/windows/tovrane.manifest.in and tovrane.rc.in (a program with
# windows also gets common-controls.dependency.xml in its manifest):
#   tovrane_windows_resources(tovrane-move "Tovrane mover")
# Every program runs with the rights of the user who starts it (asInvoker):
# the tasks come from a Config.ini that any user may write. Elsewhere than on
# Windows the function does nothing.
function(tovrane_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(TOVRANE_PROGRAM ${target})
  set(TOVRANE_FILE_DESCRIPTION "${description}")
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/generated/${target})
  set(TOVRANE_MANIFEST ${folder}/${target}.manifest)
  set(TOVRANE_ICON ${PROJECT_SOURCE_DIR}/resources/windows/tovrane.ico)
  set(TOVRANE_MANIFEST_DEPENDENCY "")
  get_target_property(has_windows ${target} WIN32_EXECUTABLE)
  if(has_windows)
    set(dependency ${PROJECT_SOURCE_DIR}/resources/windows/common-controls.dependency.xml)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${dependency})
    file(READ ${dependency} TOVRANE_MANIFEST_DEPENDENCY)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/tovrane.manifest.in ${TOVRANE_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/resources/windows/tovrane.rc.in ${folder}/${target}.rc @ONLY)
  # The resource compiler sees no change of the files the script names.
  set_source_files_properties(${folder}/${target}.rc PROPERTIES OBJECT_DEPENDS "${TOVRANE_MANIFEST};${TOVRANE_ICON}")
  target_sources(${target} PRIVATE ${folder}/${target}.rc)
endfunction()
