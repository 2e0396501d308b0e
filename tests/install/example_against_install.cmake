# Installs the build into a fresh prefix, builds examples/library against the
# installed package alone and runs it: find_package(morsehom) must work.
# -DBUILD=... -DSOURCE=... -DWORK=...; MORSEHOM_EXAMPLE_FLAGS in the environment: compiler flags.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix RESULT_VARIABLE r OUTPUT_QUIET)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/examples/library -B ${WORK}/example
                -DCMAKE_PREFIX_PATH=${WORK}/prefix "-DCMAKE_CXX_FLAGS=$ENV{MORSEHOM_EXAMPLE_FLAGS}" RESULT_VARIABLE r OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "configuring the example against the installed package failed:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/example RESULT_VARIABLE r OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "building the example failed:\n${out}")
endif()
execute_process(COMMAND ${WORK}/example/diagram RESULT_VARIABLE r OUTPUT_VARIABLE out)
if(NOT r EQUAL 0)
  message(FATAL_ERROR "the example failed (${r})")
endif()
# The ring's hole is born at 1 and dies at 5; its component never dies. The
# rectangle's loop is born at 4 and filled at 5.
set(expected "grid\n0 1 inf\n1 1 5\nrectangle\n0 0 3\n0 0 3\n0 0 4\n0 0 inf\n1 4 5\nrefused: an array of 5 axes: this reader takes 1 to 4\n")
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "the example printed\n${out}\ninstead of\n${expected}")
endif()
file(REMOVE_RECURSE ${WORK})
