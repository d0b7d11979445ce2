# Makes one static library per layer of cmake/layers.cmake and runs the include check and the
# co_await check before any of them compiles.
#
# Each library sees only the include folders of the layers it reaches through USES (a folder of
# links under the build tree), so the compiler itself refuses "x/y.hpp" and <x/y.hpp> for any
# other layer; scripts/check_layers.py also catches what no include path can, such as "../x/y.hpp"
# or a layer that is reached only through another one, and is what fails first.

set(QUARN_LAYERS "")

function(quarn_layer name)
  cmake_parse_arguments(ARG "PROGRAM" "" "FOLDERS;FILES;USES" ${ARGN})
  if(NOT ARG_FOLDERS AND NOT ARG_FILES)
    set(ARG_FOLDERS src/${name})
  endif()
  set(QUARN_LAYERS ${QUARN_LAYERS} ${name} PARENT_SCOPE)
  set(QUARN_LAYER_${name}_PROGRAM ${ARG_PROGRAM} PARENT_SCOPE)
  set(QUARN_LAYER_${name}_FOLDERS ${ARG_FOLDERS} PARENT_SCOPE)
  set(QUARN_LAYER_${name}_FILES ${ARG_FILES} PARENT_SCOPE)
  set(QUARN_LAYER_${name}_USES ${ARG_USES} PARENT_SCOPE)
endfunction()

include(${CMAKE_SOURCE_DIR}/cmake/layers.cmake)

# The layer of every .cpp under src/ (the longest folder that a layer names, or a file it names).
file(GLOB_RECURSE QUARN_ALL_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.hpp ${CMAKE_SOURCE_DIR}/src/*.h
  ${CMAKE_SOURCE_DIR}/tools/*.cpp ${CMAKE_SOURCE_DIR}/tools/*.hpp)
foreach(layer ${QUARN_LAYERS})
  set(QUARN_LAYER_${layer}_SOURCES "")
endforeach()
foreach(file ${QUARN_ALL_SOURCES})
  if(NOT file MATCHES "\\.cpp$" OR file MATCHES "/src/platform/${QUARN_OTHER_PLATFORM}/")
    continue()
  endif()
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${file})
  set(owner "")
  set(owner_length 0)
  foreach(layer ${QUARN_LAYERS})
    if(rel IN_LIST QUARN_LAYER_${layer}_FILES)
      set(owner ${layer})
      set(owner_length 100000)
    endif()
    foreach(folder ${QUARN_LAYER_${layer}_FOLDERS})
      string(LENGTH "${folder}" length)
      string(FIND "${rel}" "${folder}/" at)
      if(at EQUAL 0 AND length GREATER owner_length)
        set(owner ${layer})
        set(owner_length ${length})
      endif()
    endforeach()
  endforeach()
  if(owner STREQUAL "")
    message(FATAL_ERROR "${rel} belongs to no layer of cmake/layers.cmake")
  endif()
  list(APPEND QUARN_LAYER_${owner}_SOURCES ${file})
endforeach()

# The include check, run by the build whenever a source file or the list changes.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QUARN_LAYER_STAMP ${CMAKE_BINARY_DIR}/layer_check.stamp)
add_custom_command(
  OUTPUT ${QUARN_LAYER_STAMP}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check_layers.py --quiet
  COMMAND ${CMAKE_COMMAND} -E touch ${QUARN_LAYER_STAMP}
  DEPENDS ${QUARN_ALL_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/layers.cmake
          ${CMAKE_SOURCE_DIR}/scripts/check_layers.py
  COMMENT "Checking the layer rule of cmake/layers.cmake"
  VERBATIM)
add_custom_target(quarn_layer_check DEPENDS ${QUARN_LAYER_STAMP})

# The g++ 12 coroutine pitfall the compiler does not report (scripts/check_co_await.py), checked
# the same way.
set(QUARN_CO_AWAIT_STAMP ${CMAKE_BINARY_DIR}/co_await_check.stamp)
add_custom_command(
  OUTPUT ${QUARN_CO_AWAIT_STAMP}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check_co_await.py --quiet
  COMMAND ${CMAKE_COMMAND} -E touch ${QUARN_CO_AWAIT_STAMP}
  DEPENDS ${QUARN_ALL_SOURCES} ${CMAKE_SOURCE_DIR}/scripts/check_co_await.py
  COMMENT "Checking for co_await in a conditional expression"
  VERBATIM)
add_custom_target(quarn_co_await_check DEPENDS ${QUARN_CO_AWAIT_STAMP})

# The folders a layer reaches: its own and those of every layer it uses, directly or not.
function(quarn_layer_reach name out)
  set(seen ${name})
  set(todo ${name})
  while(todo)
    list(POP_FRONT todo layer)
    foreach(used ${QUARN_LAYER_${layer}_USES})
      if(NOT used IN_LIST seen)
        list(APPEND seen ${used})
        list(APPEND todo ${used})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

foreach(layer ${QUARN_LAYERS})
  # A PROGRAM is built by the root CMakeLists.txt; QUARN_SKIPPED_LAYERS names layers this
  # platform does not build (the window on Windows, whose host is not built here).
  if(QUARN_LAYER_${layer}_PROGRAM OR layer IN_LIST QUARN_SKIPPED_LAYERS)
    continue()
  endif()
  set(target quarn_${layer})
  if(NOT QUARN_LAYER_${layer}_SOURCES)
    # Headers only: nothing to compile, only what it uses to pass on.
    add_library(${target} INTERFACE)
    foreach(used ${QUARN_LAYER_${layer}_USES})
      target_link_libraries(${target} INTERFACE quarn_${used})
    endforeach()
    continue()
  endif()
  add_library(${target} STATIC ${QUARN_LAYER_${layer}_SOURCES})
  add_dependencies(${target} quarn_layer_check quarn_co_await_check)
  foreach(used ${QUARN_LAYER_${layer}_USES})
    target_link_libraries(${target} PUBLIC quarn_${used})
  endforeach()
  target_link_libraries(${target} PUBLIC quarn_third_party)
  # The include root of this library: a link per top folder of src/ that its layers own.
  quarn_layer_reach(${layer} reach)
  set(root ${CMAKE_BINARY_DIR}/include/${layer})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(reached ${reach})
    foreach(path ${QUARN_LAYER_${reached}_FOLDERS} ${QUARN_LAYER_${reached}_FILES})
      if(path MATCHES "^src/([^/]+)")
        set(top ${CMAKE_MATCH_1})
        if(NOT top MATCHES "\\." AND NOT EXISTS ${root}/${top})
          file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${top} ${root}/${top} SYMBOLIC)
        endif()
      endif()
    endforeach()
  endforeach()
  target_include_directories(${target} PRIVATE ${root})
endforeach()
