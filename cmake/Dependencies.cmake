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

# nlohmann's JSON library (Debian's nlohmann-json3-dev) is headers only and
# serves the MinGW build as it is. The build machine's /usr/include, though,
# must never reach the MinGW compiler, whose own headers glibc's would
# shadow: so the compiler sees a folder of the build tree that holds nothing
# but a link to the library's own folder.
find_path(VELMORA_NLOHMANN_JSON_ROOT nlohmann/json.hpp PATHS /usr/include
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VELMORA_NLOHMANN_JSON_ROOT)
  message(FATAL_ERROR "nlohmann/json.hpp not found: run scripts/setup.sh "
                      "(Debian package nlohmann-json3-dev)")
endif()
set(_velmora_json_include "${CMAKE_BINARY_DIR}/third_party/nlohmann_json/include")
file(MAKE_DIRECTORY "${_velmora_json_include}")
file(CREATE_LINK "${VELMORA_NLOHMANN_JSON_ROOT}/nlohmann" "${_velmora_json_include}/nlohmann"
     SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                      INTERFACE_INCLUDE_DIRECTORIES "${_velmora_json_include}")
