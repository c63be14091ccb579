# The host build hardened as Debian builds its packages: the flags dpkg-buildflags
# gives with every hardening feature (stack protector, _FORTIFY_SOURCE, format
# checks, relro and bindnow; PIE is the compiler's default). Its -O and -g stay the
# build type's, and its -ffile-prefix-map is left out so that the debug information
# names the sources where they are. Sanitizer builds go without: ASan and
# _FORTIFY_SOURCE check the same calls and get in each other's way.
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(SIMBOARD_SANITIZE OR NOT DPKG_BUILDFLAGS)
  if(NOT DPKG_BUILDFLAGS)
    message(WARNING "dpkg-buildflags not found (package dpkg-dev): the host build is not hardened")
  endif()
  return()
endif()

function(dpkg_buildflags variable out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${DPKG_BUILDFLAGS} --get ${variable}
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

dpkg_buildflags(CPPFLAGS hardening_cppflags)
dpkg_buildflags(CXXFLAGS hardening_cxxflags)
dpkg_buildflags(CFLAGS hardening_cflags)
dpkg_buildflags(LDFLAGS hardening_ldflags)
# _FORTIFY_SOURCE needs the optimiser; a Debug build would only warn about it.
set(hardening_fortify ${hardening_cppflags})
list(FILTER hardening_fortify INCLUDE REGEX "^-D_FORTIFY_SOURCE")
list(FILTER hardening_cppflags EXCLUDE REGEX "^-D_FORTIFY_SOURCE")
add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${hardening_fortify}>"
                    ${hardening_cppflags}
                    "$<$<COMPILE_LANGUAGE:CXX>:${hardening_cxxflags}>"
                    "$<$<COMPILE_LANGUAGE:C>:${hardening_cflags}>")
add_link_options(${hardening_ldflags})
message(STATUS "Host build hardened: ${hardening_fortify} ${hardening_cxxflags} ${hardening_ldflags}")
