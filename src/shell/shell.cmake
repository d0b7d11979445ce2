# The window host: WebKitGTK for the web view, and the page files built into the executable, added
# to the library quarn_window (the layer "window" of cmake/layers.cmake). Included by the root
# CMakeLists.txt after the layers are defined; only the launcher executable (and the window
# tests) link it.

pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
target_link_libraries(quarn_window PUBLIC PkgConfig::WEBKIT)

# The page's build output when there is one; otherwise a small placeholder, so that building the
# executable never depends on the page's tool chain.
set(QUARN_PAGE_DIR ${CMAKE_SOURCE_DIR}/ui/dist)
file(GLOB_RECURSE QUARN_PAGE_FILES CONFIGURE_DEPENDS ${QUARN_PAGE_DIR}/*)
if(NOT EXISTS ${QUARN_PAGE_DIR}/index.html)
  message(STATUS "ui/dist has no index.html: the placeholder page is embedded")
  set(QUARN_PAGE_DIR ${CMAKE_SOURCE_DIR}/src/shell/placeholder)
  file(GLOB_RECURSE QUARN_PAGE_FILES CONFIGURE_DEPENDS ${QUARN_PAGE_DIR}/*)
endif()
set(QUARN_ICON_DIR ${CMAKE_SOURCE_DIR}/src/shell/icons)
file(GLOB QUARN_ICON_FILES CONFIGURE_DEPENDS ${QUARN_ICON_DIR}/icon-*.png)

set(QUARN_EMBED_DIR ${CMAKE_BINARY_DIR}/generated/shell)
set(QUARN_EMBED_SOURCE ${QUARN_EMBED_DIR}/embedded_files.cpp)
set(QUARN_EMBED_STAMP ${QUARN_EMBED_DIR}/embedded_files.stamp)
add_custom_command(
  OUTPUT ${QUARN_EMBED_STAMP}
  BYPRODUCTS ${QUARN_EMBED_SOURCE}
  COMMAND ${CMAKE_COMMAND}
    -DPAGE_DIR=${QUARN_PAGE_DIR}
    -DICON_DIR=${QUARN_ICON_DIR}
    -DOUTPUT=${QUARN_EMBED_SOURCE}
    -DWORK_DIR=${QUARN_EMBED_DIR}/work
    -DSTAMP=${QUARN_EMBED_STAMP}
    -P ${CMAKE_SOURCE_DIR}/src/shell/embed_files.cmake
  DEPENDS ${QUARN_PAGE_FILES} ${QUARN_ICON_FILES} ${CMAKE_SOURCE_DIR}/src/shell/embed_files.cmake
  COMMENT "Embedding the page files"
  VERBATIM)
add_custom_target(quarn_embedded_files DEPENDS ${QUARN_EMBED_STAMP})
target_sources(quarn_window PRIVATE ${QUARN_EMBED_SOURCE})
add_dependencies(quarn_window quarn_embedded_files)
