# `cmake --install` and the Debian package (`make package`, CPack): the board, the
# two images and their sources, the tools with their GDB scripts, the manual pages,
# and the Debian files (copyright, changelog, lintian overrides).
#
#   bin/simboard, bin/simboard-{debug,check-debugger,with-board} (links into tools/)
#   share/simboard/sieve.elf, sieve-pie.elf
#   share/simboard/source/{demo,startup,runtime}/: the sources the images were built from
#   share/simboard/tools/{debug,check-debugger,with-board,gdb/*}; gdb/sources.py
#     points GDB from the build's source tree to the sources above
#   share/man/man1/*.1.gz, share/doc/simboard/{copyright,changelog.gz,README.md,docs/}
#   share/lintian/overrides/simboard
include(GNUInstallDirs)
set(SIMBOARD_DATA ${CMAKE_INSTALL_DATADIR}/simboard)
set(SIMBOARD_DOC ${CMAKE_INSTALL_DATADIR}/doc/simboard)
set(SIMBOARD_MAINTAINER "Seed 4449401b maintainers <maintainers@users.noreply.c-seed-4449401b.example>"
    CACHE STRING "the package's maintainer, as Name <address>")
set(SIMBOARD_TOOLS debug check-debugger with-board)

install(TARGETS simboard RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (CPack's, `cmake --install --strip`) also drops the compilers'
# .comment notes, as Debian's dh_strip does.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/simboard\" COMMAND_ERROR_IS_FATAL ANY)
  endif()")
install(FILES ${CMAKE_BINARY_DIR}/sieve.elf ${CMAKE_BINARY_DIR}/sieve-pie.elf DESTINATION ${SIMBOARD_DATA})
install(DIRECTORY demo startup runtime DESTINATION ${SIMBOARD_DATA}/source
        FILES_MATCHING PATTERN "*.c" PATTERN "*.cpp" PATTERN "*.hpp" PATTERN "*.S" PATTERN "*.inc"
                       PATTERN "*.ld")
list(TRANSFORM SIMBOARD_TOOLS PREPEND tools/ OUTPUT_VARIABLE tool_scripts)
install(PROGRAMS ${tool_scripts} DESTINATION ${SIMBOARD_DATA}/tools)
# The images' debugging information names their sources by the paths of this tree;
# sources.py tells GDB where they are installed, relative to itself.
configure_file(tools/gdb/sources.py.in ${CMAKE_BINARY_DIR}/packaged/sources.py @ONLY)
install(FILES tools/gdb/checks.py tools/gdb/check_debugger.py tools/gdb/showcase.gdb
        ${CMAKE_BINARY_DIR}/packaged/sources.py DESTINATION ${SIMBOARD_DATA}/tools/gdb)

# The tools in the PATH as relative links; they find the images and the GDB
# scripts from where the link points.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/links)
foreach(tool ${SIMBOARD_TOOLS})
  file(CREATE_LINK ../${SIMBOARD_DATA}/tools/${tool} ${CMAKE_BINARY_DIR}/links/simboard-${tool} SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/links/simboard-${tool} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# Manual pages and the changelog as Debian wants them: gzip -9, no name or time stamp.
set(packaged ${CMAKE_BINARY_DIR}/packaged)
set(compressed)
function(add_compressed source output)
  configure_file(${source} ${packaged}/${output} @ONLY)
  add_custom_command(OUTPUT ${packaged}/${output}.gz
    COMMAND gzip -9 -n -k -f ${packaged}/${output}
    DEPENDS ${packaged}/${output} VERBATIM)
  set(compressed ${compressed} ${packaged}/${output}.gz PARENT_SCOPE)
endfunction()
set(SIMBOARD_MAN_PAGES simboard-debug simboard-check-debugger simboard-with-board)
foreach(page ${SIMBOARD_MAN_PAGES})
  add_compressed(docs/${page}.1.in ${page}.1)
  install(FILES ${packaged}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
# simboard(1) is written, compressed alike, by the target man_page (simboard/commands)
# from the option and monitor tables.
install(FILES ${CMAKE_BINARY_DIR}/man/simboard.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
add_compressed(cmake/debian/changelog.in changelog)
add_custom_target(package_files ALL DEPENDS ${compressed})
add_dependencies(package_files man_page)
configure_file(cmake/debian/copyright.in ${packaged}/copyright @ONLY)

install(FILES ${packaged}/copyright ${packaged}/changelog.gz README.md DESTINATION ${SIMBOARD_DOC})
install(DIRECTORY docs/ DESTINATION ${SIMBOARD_DOC}/docs FILES_MATCHING PATTERN "*.md" PATTERN "*.svg")
install(FILES cmake/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME simboard)

# The package installs what is built; building it needs the board, the images and
# the files above (`make package` builds those targets).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME simboard)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${SIMBOARD_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "simulated two-core big-endian ARM board with a GDB server")
# Debian wraps the long description itself at no point: lines of at most 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [=[
simboard runs a bare-metal big-endian ARMv4T image on two simulated cores
(on the Unicorn engine) and serves it to GDB over the remote serial protocol:
each core a thread, breakpoints, watchpoints, non-stop mode and, on a
deterministic board, reverse execution.

The package holds the showcase image, made to be watched with a debugger,
with its sources; simboard-debug, which starts a GDB session on it; and
simboard-check-debugger, which checks what a debugger shows of it against
simboard or any GDB remote target.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gdb-multiarch")
include(CPack)
