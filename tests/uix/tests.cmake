# The kit's widget tests render offscreen; the suites named *Render (one ctest test each) also save
# screenshots when VELQUIST_SCREENSHOTS names a folder, and carry the label "screenshot" so `ctest -L screenshot` runs
# them. Test names are known only once discovered, so the label is set by a script that ctest runs
# after the discovered list. When a display is there as well (make screenshots runs under Xvfb), those
# tests render through the X server with OpenGL, which draws the Material elevation effects that the
# software renderer of the offscreen platform leaves out.
set(uix_screenshot_script ${CMAKE_CURRENT_BINARY_DIR}/uix_screenshot_labels.cmake)
file(WRITE ${uix_screenshot_script} [=[
set(_uix_on_display FALSE)
if(DEFINED ENV{VELQUIST_SCREENSHOTS} AND DEFINED ENV{DISPLAY} AND NOT "$ENV{DISPLAY}" STREQUAL "")
  set(_uix_on_display TRUE)
endif()
foreach(_t IN LISTS test_uix_TESTS)
  if(_t MATCHES "^uix\\.[A-Za-z0-9_]*Render$")
    set_tests_properties("${_t}" PROPERTIES LABELS screenshot)
    if(_uix_on_display)
      set_tests_properties("${_t}" PROPERTIES ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:xcb")
    endif()
  endif()
endforeach()
]=])
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${uix_screenshot_script})
