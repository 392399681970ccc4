# The build tree lays out a complete program folder (bin/) with a default
# Windows folder inside it (bin/windows), so that both programs start with no
# set-up from the build tree.
set(COPIVA_PROGRAM_DIR ${CMAKE_BINARY_DIR}/bin)
set(COPIVA_WINDOWS_DIR ${COPIVA_PROGRAM_DIR}/windows)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${COPIVA_PROGRAM_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${COPIVA_PROGRAM_DIR})
file(MAKE_DIRECTORY ${COPIVA_WINDOWS_DIR})
# An installation lays out the same program folder under lib/copiva, with the
# programs started through links in bin/ and a desktop entry and icon each.
# Installed programs find the libraries of their folder beside them.
include(GNUInstallDirs)
set(COPIVA_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/copiva)
set(COPIVA_INSTALL_WINDOWS_DIR ${COPIVA_INSTALL_PROGRAM_DIR}/windows)
set(CMAKE_INSTALL_RPATH "$ORIGIN")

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
  _copiva_install_base(install_base ${where})
  get_filename_component(install_dir ${install_base}/${relpath} DIRECTORY)
  install(TARGETS ${target} LIBRARY DESTINATION ${install_dir})
endfunction()

# The installed program folder (PROGRAM) or its Windows folder (WINDOWS).
function(_copiva_install_base out where)
  if(where STREQUAL "WINDOWS")
    set(${out} ${COPIVA_INSTALL_WINDOWS_DIR} PARENT_SCOPE)
  else()
    set(${out} ${COPIVA_INSTALL_PROGRAM_DIR} PARENT_SCOPE)
  endif()
endfunction()

# The build tree's and the installation's program folder, or their Windows
# folders when `windows` is true.
function(_copiva_folder_bases build_out install_out windows)
  if(windows)
    set(${build_out} ${COPIVA_WINDOWS_DIR} PARENT_SCOPE)
    _copiva_install_base(base WINDOWS)
  else()
    set(${build_out} ${COPIVA_PROGRAM_DIR} PARENT_SCOPE)
    _copiva_install_base(base PROGRAM)
  endif()
  set(${install_out} ${base} PARENT_SCOPE)
endfunction()

# Copies installation data files into the program folder (or its Windows
# folder) of the build tree, keeping their names, and installs them there.
# BUILD_TREE_ONLY files serve the tests and are not installed.
#   copiva_program_data(DESTINATION "data/profiles" FILES a.dat b.dat)
#   copiva_program_data(WINDOWS DESTINATION "" FILES WIN.INI)
function(copiva_program_data)
  cmake_parse_arguments(ARG "WINDOWS;BUILD_TREE_ONLY" "DESTINATION" "FILES" ${ARGN})
  _copiva_folder_bases(base install_base ${ARG_WINDOWS})
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(name ${file} NAME)
    configure_file(${file} ${base}/${ARG_DESTINATION}/${name} COPYONLY)
  endforeach()
  if(NOT ARG_BUILD_TREE_ONLY)
    install(FILES ${ARG_FILES} DESTINATION ${install_base}/${ARG_DESTINATION})
  endif()
endfunction()

# Installs a folder of the build tree's program folder (or its Windows
# folder) with everything in it, e.g. the help pages:
#   copiva_install_folder(FOLDER "help")
#   copiva_install_folder(WINDOWS FOLDER "TWAIN_32/KDFB")
function(copiva_install_folder)
  cmake_parse_arguments(ARG "WINDOWS" "FOLDER" "" ${ARGN})
  _copiva_folder_bases(base install_base ${ARG_WINDOWS})
  get_filename_component(parent ${install_base}/${ARG_FOLDER} DIRECTORY)
  install(DIRECTORY ${base}/${ARG_FOLDER} DESTINATION ${parent})
endfunction()

# Installs a program into the program folder, a link to it in bin/, and its
# desktop entry and icon from install/<program>.desktop.in and
# install/<program>.svg.
function(copiva_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${COPIVA_INSTALL_PROGRAM_DIR})
  set(name $<TARGET_FILE_NAME:${target}>)
  install(CODE "
    set(program_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${COPIVA_INSTALL_PROGRAM_DIR}\")
    set(bin_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin_dir}\")
    file(RELATIVE_PATH target \"\${bin_dir}\" \"\${program_dir}/${name}\")
    message(STATUS \"Linking: \${bin_dir}/${name} -> \${target}\")
    file(CREATE_LINK \"\${target}\" \"\${bin_dir}/${name}\" SYMBOLIC)
    set(COPIVA_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\")
    configure_file(\"${CMAKE_SOURCE_DIR}/install/${target}.desktop.in\"
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/copiva-${target}.desktop\" @ONLY)
    message(STATUS \"Installing: desktop entry copiva-${target}.desktop\")
  ")
  install(FILES ${CMAKE_SOURCE_DIR}/install/${target}.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME copiva-${target}.svg)
endfunction()

# The install rules that need every folder's targets: the programs that this
# tree builds, the shared libraries beside them and the generated sample page.
function(copiva_install_programs)
  foreach(program IN ITEMS tovrin40 velkar32)
    if(TARGET ${program})
      copiva_install_program(${program})
    endif()
  endforeach()
  foreach(library IN ITEMS probix relievo platform_help)
    if(TARGET ${library})
      install(TARGETS ${library} LIBRARY DESTINATION ${COPIVA_INSTALL_PROGRAM_DIR})
    endif()
  endforeach()
  install(FILES ${COPIVA_SAMPLE_PAGE} DESTINATION ${COPIVA_INSTALL_PROGRAM_DIR})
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
  copiva_install_folder(FOLDER ${name})
endfunction()

# Stops the configuration when `target` links, directly or through the
# libraries it links, a library whose name matches `pattern`: a room that must
# stay free of a dependency says so here.
#   copiva_require_no_links(imaging_colour "^Qt6::")
function(copiva_require_no_links target pattern)
  set(pending ${target})
  set(seen "")
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(current MATCHES "${pattern}")
      message(FATAL_ERROR "${target} must not link ${current}")
    endif()
    if(TARGET ${current})
      get_target_property(type ${current} TYPE)
      set(links "")
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(direct ${current} LINK_LIBRARIES)
        if(direct)
          list(APPEND links ${direct})
        endif()
      endif()
      get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
      if(interface)
        list(APPEND links ${interface})
      endif()
      list(APPEND pending ${links})
    endif()
  endwhile()
endfunction()
