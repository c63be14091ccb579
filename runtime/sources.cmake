# Sources of the run-time support, built for the target image and for the host tests.
set(RUNTIME_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/idiv.cpp
  ${CMAKE_CURRENT_LIST_DIR}/idivmod.cpp)
