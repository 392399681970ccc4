# The build tree lays out a complete program folder (bin/) with a default
# Windows folder inside it (bin/windows), so that both programs start with no
# set-up from the build tree.
set(COPIVA_PROGRAM_DIR ${CMAKE_BINARY_DIR}/bin)
set(COPIVA_WINDOWS_DIR ${COPIVA_PROGRAM_DIR}/windows)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${COPIVA_PROGRAM_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${COPIVA_PROGRAM_DIR})
file(MAKE_DIRECTORY ${COPIVA_WINDOWS_DIR})
# The bundled sample page that the built-in scanner source and the emulated
# driver scan by default: a binary PPM of the whole bed (8.5 x 11.7 inches)
# at 300 dpi, made by the copier's artwork generator.
set(COPIVA_SAMPLE_PAGE ${COPIVA_PROGRAM_DIR}/samplepage.ppm)

# Scanner code and the strip types exist in two builds: the copier's, whose
# pixels are blue, green, red, and the profile builder's, whose pixels are red,
# green, blue. A target built for the second order calls this.
function(copiva_rgb_pixel_order target)
  target_compile_definitions(${target} PUBLIC COPIVA_PIXEL_ORDER_RGB=1)
endfunction()

# A shared library that the programs load at run time by its Windows name from
# a Windows-style place, e.g.
#   copiva_place_library(twain WINDOWS "TWAIN_32.DLL")
#   copiva_place_library(hxdrv WINDOWS "TWAIN_32/KDFB3/HXDRV32C.DLL")
#   copiva_place_library(aspi  PROGRAM "wnaspi32.dll")
function(copiva_place_library target where relpath)
  if(where STREQUAL "WINDOWS")
    set(base ${COPIVA_WINDOWS_DIR})
  elseif(where STREQUAL "PROGRAM")
    set(base ${COPIVA_PROGRAM_DIR})
  else()
    message(FATAL_ERROR "copiva_place_library: WINDOWS or PROGRAM, not ${where}")
  endif()
  get_filename_component(dir ${base}/${relpath} DIRECTORY)
  get_filename_component(name ${relpath} NAME)
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX "" OUTPUT_NAME "${name}"
    LIBRARY_OUTPUT_DIRECTORY "${dir}")
endfunction()

# Copies installation data files into the program folder (or its Windows
# folder) of the build tree, keeping their names.
#   copiva_program_data(DESTINATION "data/profiles" FILES a.dat b.dat)
#   copiva_program_data(WINDOWS DESTINATION "" FILES WIN.INI)
function(copiva_program_data)
  cmake_parse_arguments(ARG "WINDOWS" "DESTINATION" "FILES" ${ARGN})
  if(ARG_WINDOWS)
    set(base ${COPIVA_WINDOWS_DIR})
  else()
    set(base ${COPIVA_PROGRAM_DIR})
  endif()
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(name ${file} NAME)
    configure_file(${file} ${base}/${ARG_DESTINATION}/${name} COPYONLY)
  endforeach()
endfunction()

# One GoogleTest executable per folder from its tests/*.cpp. Tests run on
# Qt's offscreen platform with a private runtime folder.
#   copiva_add_tests(imaging_tests LIBS imaging [QT_APP] [SOURCES extra.cpp])
# QT_APP links a main() that creates a QApplication before the tests run.
function(copiva_add_tests name)
  cmake_parse_arguments(ARG "QT_APP" "" "LIBS;SOURCES" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT test_sources AND NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${test_sources} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} copiva_test_support GTest::gmock)
  if(ARG_QT_APP)
    target_link_libraries(${name} PRIVATE copiva_qt_test_main)
  else()
    target_link_libraries(${name} PRIVATE copiva_test_main)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    # The rest of the test environment is set by the test mains
    # (testsupport/TestEnvironment.h): a list here reaches ctest cut short.
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()


# Copies a folder of installation files into the program folder of the build
# tree, keeping its name and everything in it; copied again whenever a file in
# it changes. The install rules of the program folder go here as well.
#   copiva_program_folder(copiva_help SOURCE help/duplix)
# The target named first is built with everything.
function(copiva_program_folder target)
  cmake_parse_arguments(ARG "" "SOURCE" "" ${ARGN})
  get_filename_component(source ${ARG_SOURCE} ABSOLUTE)
  get_filename_component(name ${source} NAME)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${source}/*)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}-${name}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${COPIVA_PROGRAM_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${source} ${COPIVA_PROGRAM_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files}
    COMMENT "Copying ${name}/ into the program folder")
  if(NOT TARGET ${target})
    add_custom_target(${target} ALL)
  endif()
  set_property(TARGET ${target} APPEND PROPERTY SOURCES ${stamp})
endfunction()
