# The viewer script of velorin-mesh's pages: page/viewer.js with three.js, installed by npm ci
# from page/package-lock.json into the build folder (never into the tree) and bundled by esbuild
# into a C++ source that mesh_core is built with. Compiling it costs less than a tenth of a second
# and holds the program in one file, with nothing to find at run time.
if(NOT LATHE_PAGE)
  target_sources(mesh_core PRIVATE mesh/page_missing.cc)
  list(APPEND lathe_not_built
       "velorin-mesh -f html: LATHE_PAGE is off (cmake --preset package bundles its viewer)")
  return()
endif()
find_program(NODE_PROGRAM NAMES node nodejs)
find_program(NPM_PROGRAM npm)
if(NOT NODE_PROGRAM OR NOT NPM_PROGRAM)
  message(FATAL_ERROR "LATHE_PAGE needs node and npm to bundle the page viewer "
                      "(apt-get install nodejs npm), or configure with -DLATHE_PAGE=OFF")
endif()
set(page_build ${CMAKE_CURRENT_BINARY_DIR}/page)
set(page_source ${CMAKE_CURRENT_SOURCE_DIR}/page)
add_custom_command(
  OUTPUT ${page_build}/npm-ci.stamp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${page_build}
  COMMAND ${CMAKE_COMMAND} -E copy ${page_source}/package.json ${page_source}/package-lock.json
          ${page_build}
  COMMAND ${NPM_PROGRAM} ci --prefix ${page_build} --no-audit --no-fund --loglevel=error
  COMMAND ${CMAKE_COMMAND} -E touch ${page_build}/npm-ci.stamp
  DEPENDS ${page_source}/package.json ${page_source}/package-lock.json
  COMMENT "npm ci: three.js and esbuild for the page viewer"
  VERBATIM)
add_custom_command(
  OUTPUT ${page_build}/page_script.cc ${page_build}/page_script.js
  COMMAND ${NODE_PROGRAM} ${page_source}/build.mjs ${page_build} ${page_build}/page_script.cc
  DEPENDS ${page_source}/build.mjs ${page_source}/viewer.js ${page_build}/npm-ci.stamp
  COMMENT "esbuild: the page viewer"
  VERBATIM)
target_sources(mesh_core PRIVATE ${page_build}/page_script.cc)
