# Toolchain file of the sanitizer preset: clang where it is installed (its UBSan checks more,
# float-to-int overflow among them), else the default compiler.
find_program(ORTAX_CLANGXX NAMES clang++ clang++-14)
if(ORTAX_CLANGXX)
  set(CMAKE_CXX_COMPILER "${ORTAX_CLANGXX}" CACHE FILEPATH "C++ compiler")
endif()
