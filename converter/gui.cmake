# The Bitreel window: the `bitreel` program and its Qt tests. Included from
# converter/CMakeLists.txt when TW_BUILD_GUI is ON; links bitreel_engine.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

# The window without main(), so that the tests can drive it.
add_library(bitreel_window STATIC
  Unit1.cpp Unit1.h Unit1.ui
  FrameList.cpp
  FramePeriod.cpp
  SequenceConversion.cpp
  WindowServices.cpp
  platform/CompressionDialog.cpp
  widgets/DirectoryListBox.cpp
  widgets/FileListBox.cpp
  widgets/Gauge.cpp
  widgets/MemoBox.cpp
  widgets/NaturalOrder.cpp)
set_target_properties(bitreel_window PROPERTIES
  AUTOMOC ON
  AUTOUIC ON
  # The form binds its handlers by their names, which only the string form
  # of connect() can do for slots of the form's own class.
  AUTOUIC_OPTIONS "--connections;string;--no-autoconnection")
target_include_directories(bitreel_window PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(bitreel_window PUBLIC bitreel_engine Qt6::Widgets)

add_executable(bitreel main.cpp)
target_link_libraries(bitreel PRIVATE bitreel_window)

install(TARGETS bitreel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES resources/bitreel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/bitreel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

if(TW_BUILD_TESTS AND NOT TW_FUZZ)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  foreach(name window_test dialog_test)
    add_executable(bitreel_${name} tests/${name}.cpp)
    set_target_properties(bitreel_${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(bitreel_${name} PRIVATE bitreel_window Qt6::Test)
    add_test(NAME bitreel.${name} COMMAND bitreel_${name})
    set_tests_properties(bitreel.${name} PROPERTIES
      ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT 300)
  endforeach()

  # The real program on a virtual X display; the picture of its window stays
  # in the build tree for people to look at.
  find_program(XVFB Xvfb)
  find_program(FFMPEG ffmpeg)
  if(XVFB AND FFMPEG)
    add_test(NAME bitreel.window_screenshot
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/window_screenshot.sh
              $<TARGET_FILE:bitreel> ${CMAKE_CURRENT_BINARY_DIR}/screenshots/bitreel-window.png)
    set_tests_properties(bitreel.window_screenshot PROPERTIES TIMEOUT 120)
  else()
    message(STATUS "Xvfb or ffmpeg missing: no screenshot test of the window")
  endif()
endif()
