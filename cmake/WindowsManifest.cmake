# The application manifest of a Windows program, as resource RT_MANIFEST 1 of its executable.
#
# The level "highestAvailable" makes Windows ask an administrator once and run the program elevated,
# whatever its file is named, and a standard user runs it as themselves: without a level Windows
# guesses from the name, and a renamed installer's writes under Program Files would silently go to
# the user's VirtualStore. The supported systems (7 to 11) keep Windows from running the program
# under an older system's compatibility behaviour. No dpiAware: the forms are laid out in pixels,
# so the system scales the window as a whole.
set(SETUP_MANIFEST_FILE ${CMAKE_CURRENT_LIST_DIR}/application.manifest)

function(setup_windows_manifest target)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest.rc)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest.o)
  # Language neutral: the manifest is no text of any language, and the loader finds it under any.
  file(WRITE ${rc}.in "LANGUAGE 0, 0\n1 24 \"${SETUP_MANIFEST_FILE}\"\n")
  configure_file(${rc}.in ${rc} COPYONLY)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${rc} -o ${object}
    DEPENDS ${rc} ${SETUP_MANIFEST_FILE}
    COMMENT "Manifest of ${target}")
  set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  target_sources(${target} PRIVATE ${object})
endfunction()
