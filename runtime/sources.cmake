# Sources of the run-time support. RUNTIME_SOURCES build the target image: the
# comparisons in C++, every other routine in assembly. RUNTIME_HOST_SOURCES the
# host library the tests compare with the host's own arithmetic: the same
# comparisons, and the reference models of the assembly routines in C++, which
# the target tests compare the assembly with.
set(RUNTIME_COMMON_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/dcmplt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dcmple.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dcmpge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dcmpgt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dcmpeq.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dcmpun.cpp)
set(RUNTIME_SOURCES ${RUNTIME_COMMON_SOURCES}
  ${CMAKE_CURRENT_LIST_DIR}/idiv_arm.S
  ${CMAKE_CURRENT_LIST_DIR}/idivmod_arm.S
  ${CMAKE_CURRENT_LIST_DIR}/i2d_arm.S
  ${CMAKE_CURRENT_LIST_DIR}/dadd_arm.S
  ${CMAKE_CURRENT_LIST_DIR}/dmul_arm.S
  ${CMAKE_CURRENT_LIST_DIR}/fmul_arm.S)
set(RUNTIME_HOST_SOURCES ${RUNTIME_COMMON_SOURCES}
  ${CMAKE_CURRENT_LIST_DIR}/i2d.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dmul.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fmul.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idiv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idivmod.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dadd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dsub.cpp)
