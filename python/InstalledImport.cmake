# Installs the python component into a scratch prefix and imports the
# package from there, with the build folder out of the way.
#   cmake -DBUILD_DIR=... -DPYTHON=... -DPACKAGE_DIR=... -P InstalledImport.cmake
set(prefix ${BUILD_DIR}/python-install-check)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --component python --prefix ${prefix}
                COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${prefix}/${PACKAGE_DIR}
          ${PYTHON} -c "import tintwell; lut = tintwell.LUT.identity(3); assert tintwell.__file__.startswith('${prefix}'); print(lut([0.25, 0.5, 0.75]))"
  WORKING_DIRECTORY ${prefix}
  RESULT_VARIABLE result)
file(REMOVE_RECURSE ${prefix})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the installed tintwell package does not import")
endif()
