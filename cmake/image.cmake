# The target side of the build: the showcase image, linked at 0, position-independent.
enable_language(ASM)
include(${CMAKE_SOURCE_DIR}/runtime/sources.cmake)

set(IMAGE_COMMON_FLAGS
  -fPIC -ffreestanding -fno-unwind-tables -fno-asynchronous-unwind-tables
  "$<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions;-fno-rtti;-fno-threadsafe-statics>")

add_library(runtime_target OBJECT ${RUNTIME_SOURCES})
target_compile_options(runtime_target PRIVATE ${IMAGE_COMMON_FLAGS} -O2 -g -std=gnu++17)

# The demonstration unit is watched in a debugger: no optimisation, full debug info.
# It is C, so the debugger shows its names as written (C++ would scope struct7
# inside struct6 and mangle the statics' symbols). -fwrapv makes the wrap-around
# of its counters and products defined, as the showcase relies on it.
set_source_files_properties(${CMAKE_SOURCE_DIR}/demo/sieve.c PROPERTIES
  COMPILE_OPTIONS "-O0;-g3;-std=gnu17;-fwrapv")
set_source_files_properties(${CMAKE_SOURCE_DIR}/startup/sections.cpp PROPERTIES
  COMPILE_OPTIONS "-O0;-g;-std=gnu++14")

function(add_showcase_image name)
  add_executable(${name}
    ${CMAKE_SOURCE_DIR}/startup/crt0-pic.S
    ${CMAKE_SOURCE_DIR}/startup/sections.cpp
    ${CMAKE_SOURCE_DIR}/demo/sieve.c
    $<TARGET_OBJECTS:runtime_target>)
  target_compile_options(${name} PRIVATE ${IMAGE_COMMON_FLAGS} -Wall -Wextra)
  target_link_options(${name} PRIVATE
    ${ARGN} "SHELL:-T ${CMAKE_SOURCE_DIR}/startup/sieve.ld"
    -Wl,-z,max-page-size=8 -Wl,--no-warn-rwx-segments -Wl,--build-id=none)
  set_target_properties(${name} PROPERTIES
    SUFFIX .elf
    LINK_DEPENDS "${CMAKE_SOURCE_DIR}/startup/sieve.ld;${CMAKE_SOURCE_DIR}/startup/sieve-pie.ld"
    RUNTIME_OUTPUT_DIRECTORY ${IMAGE_OUTPUT_DIR})
endfunction()

# The run-time support linked alone, as the image compiles it: the program whose
# routines the run-time benchmark and the target tests call.
add_executable(runtime-be $<TARGET_OBJECTS:runtime_target>)
target_link_options(runtime-be PRIVATE -Wl,-Ttext=0x10000 -Wl,-e,0 -Wl,--build-id=none)
set_target_properties(runtime-be PROPERTIES SUFFIX .elf RUNTIME_OUTPUT_DIRECTORY ${IMAGE_OUTPUT_DIR})

add_showcase_image(sieve -static)
# The same image linked as a position-independent executable: the link emits a
# dynamic relocation table, which the start-up applies in place of the simple range.
# The script that places the tables goes first: it inserts them into sieve.ld's.
add_showcase_image(sieve-pie -pie -Wl,--no-dynamic-linker "SHELL:-T ${CMAKE_SOURCE_DIR}/startup/sieve-pie.ld")
