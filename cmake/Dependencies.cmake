# POCO and GoogleTest come from the MinGW builds that scripts/setup.sh keeps in
# its cache; never from the build machine's own (Linux) packages.
set(VELMORA_DEPS_PREFIX "$ENV{VELMORA_DEPS_CACHE}/current" CACHE PATH
    "Install prefix of the MinGW builds of POCO and GoogleTest")
if(NOT EXISTS "${VELMORA_DEPS_PREFIX}")
  message(FATAL_ERROR "No dependency builds at ${VELMORA_DEPS_PREFIX}: run scripts/setup.sh "
                      "or set VELMORA_DEPS_PREFIX")
endif()

# POCO's package file looks up its components by explicit path, which the
# cross toolchain would otherwise re-root under the MinGW sysroot.
set(_velmora_package_mode ${CMAKE_FIND_ROOT_PATH_MODE_PACKAGE})
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE NEVER)
find_package(Poco REQUIRED COMPONENTS Foundation JSON Net XML CONFIG
             PATHS "${VELMORA_DEPS_PREFIX}" NO_DEFAULT_PATH)
find_package(GTest REQUIRED CONFIG PATHS "${VELMORA_DEPS_PREFIX}" NO_DEFAULT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ${_velmora_package_mode})
