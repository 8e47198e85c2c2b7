# Run by CPack on the staged tree: manual pages and the changelog compressed as Debian keeps
# them (gzip -9n: no name or time inside, so the same bytes every build).
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man1/*.1")
foreach(page ${pages})
  execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(GLOB_RECURSE copyright "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/velorin/copyright")
foreach(file ${copyright})
  get_filename_component(doc "${file}" DIRECTORY)
  execute_process(COMMAND gzip -9nc "${LATHE_CHANGELOG}" OUTPUT_FILE "${doc}/changelog.gz"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
