# Sources of the run-time support, built for the target image and for the host tests.
set(RUNTIME_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/idiv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idivmod.cpp
  ${CMAKE_CURRENT_LIST_DIR}/i2d.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dadd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dsub.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dmul.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dcmplt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dcmple.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dcmpge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dcmpgt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dcmpeq.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dcmpun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fmul.cpp)
