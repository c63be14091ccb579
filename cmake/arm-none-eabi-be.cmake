# Debian's arm-none-eabi toolchain, generating big-endian ARMv4T code in ARM state
# with software floating point. Debian ships no big-endian libgcc, so nothing links
# against the toolchain's libraries: the run-time support is our own.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
set(CMAKE_OBJCOPY arm-none-eabi-objcopy)

set(TARGET_CPU_FLAGS "-mbig-endian -march=armv4t -marm -mfloat-abi=soft")
set(CMAKE_C_FLAGS_INIT "${TARGET_CPU_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${TARGET_CPU_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "${TARGET_CPU_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${TARGET_CPU_FLAGS} -nostdlib -nostartfiles")

# Compiler checks would try to link a hosted program.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
