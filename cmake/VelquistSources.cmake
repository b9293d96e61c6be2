# Sources are found by folder so that a new feature needs no edit here. Folders whose code draws or
# uses QtQuick belong to velquist_ui; every other folder under src/ belongs to velquist_core.
set(VELQUIST_UI_DIRS uix widgets views theme menu help)

function(velquist_collect_sources out kind)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.h)
  list(REMOVE_ITEM all ${PROJECT_SOURCE_DIR}/src/main.cpp)
  set(result)
  foreach(f ${all})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${f})
    string(REGEX MATCH "^[^/]+" top ${rel})
    list(FIND VELQUIST_UI_DIRS ${top} idx)
    if(idx EQUAL -1 AND kind STREQUAL "CORE")
      list(APPEND result ${f})
    elseif(NOT idx EQUAL -1 AND kind STREQUAL "UI")
      list(APPEND result ${f})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(velquist_collect_qml out)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src/*.qml ${PROJECT_SOURCE_DIR}/src/*.js)
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# AUTOMOC only re-scans when a file it already knows changes, so a header that a re-glob adds would never
# be moc'ed in an existing build tree. Forget the target's autogen stamp whenever its file list changes.
function(velquist_rescan_autogen_on_change target files)
  string(SHA1 digest "${files}")
  set(var VELQUIST_${target}_SOURCES_DIGEST)
  if(NOT digest STREQUAL "${${var}}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    set(${var} ${digest} CACHE INTERNAL "")
  endif()
endfunction()
