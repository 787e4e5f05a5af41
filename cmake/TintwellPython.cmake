# Finds the interpreter, headers, NumPy and pybind11 the Python module is
# built with. Debian's own interpreter is preferred over whatever `python3`
# comes first on PATH: python3-numpy and pybind11-dev are installed for it.
# Sets TINTWELL_PYTHON_FOUND.
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 COMPONENTS Interpreter Development.Module NumPy QUIET)
if(Python3_FOUND)
  find_package(pybind11 CONFIG QUIET)
endif()

if(Python3_FOUND AND Python3_NumPy_FOUND AND pybind11_FOUND)
  set(TINTWELL_PYTHON_FOUND ON)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  message(STATUS "Python module: ${Python3_EXECUTABLE} (Python ${Python3_VERSION}, pybind11 ${pybind11_VERSION})")
else()
  set(TINTWELL_PYTHON_FOUND OFF)
  message(STATUS "Python module: skipped (needs python3-dev, python3-numpy and pybind11-dev)")
endif()
