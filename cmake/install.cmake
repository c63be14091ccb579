# `cmake --install` and the Debian package (`make package`, CPack): the board, the
# two images, the tools with their GDB scripts, and the man page.
#
#   bin/simboard, bin/simboard-check-debugger, bin/simboard-with-board
#   share/simboard/sieve.elf, sieve-pie.elf
#   share/simboard/tools/{check-debugger,with-board,gdb/*}
#   share/man/man1/simboard.1.gz, share/doc/simboard/
include(GNUInstallDirs)
set(SIMBOARD_DATA ${CMAKE_INSTALL_DATADIR}/simboard)

install(TARGETS simboard RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/sieve.elf ${CMAKE_BINARY_DIR}/sieve-pie.elf DESTINATION ${SIMBOARD_DATA})
install(PROGRAMS tools/check-debugger tools/with-board DESTINATION ${SIMBOARD_DATA}/tools)
install(FILES tools/gdb/checks.py tools/gdb/check_debugger.py tools/gdb/showcase.gdb
        DESTINATION ${SIMBOARD_DATA}/tools/gdb)
configure_file(docs/simboard.1.in ${CMAKE_BINARY_DIR}/man/simboard.1 @ONLY)
file(ARCHIVE_CREATE OUTPUT ${CMAKE_BINARY_DIR}/man/simboard.1.gz PATHS ${CMAKE_BINARY_DIR}/man/simboard.1
     FORMAT raw COMPRESSION GZip)
install(FILES ${CMAKE_BINARY_DIR}/man/simboard.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md docs/tutorial.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/simboard OPTIONAL)

# The tools in the PATH as relative links; they find the images and the GDB
# scripts from where the link points.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/links)
foreach(tool check-debugger with-board)
  file(CREATE_LINK ../${SIMBOARD_DATA}/tools/${tool} ${CMAKE_BINARY_DIR}/links/simboard-${tool} SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/links/simboard-${tool} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# The package installs what is built; building it needs only the board and the images.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME simboard)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "simboard developers <simboard@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "simulated two-core big-endian ARM board with a GDB server")
set(CPACK_PACKAGE_DESCRIPTION "simboard runs a bare-metal big-endian ARMv4T image on two simulated cores (Unicorn) and serves it to GDB over the remote serial protocol. The package holds the showcase image, made to be watched with a debugger, and tools that check what a debugger shows of it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gdb-multiarch")
include(CPack)
