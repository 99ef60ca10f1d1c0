# A library made of every .cpp beside its CMakeLists.txt, so that adding a
# unit to a subsystem needs no edit here.
function(malvexa_library name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# Precompiled headers: parsing GoogleTest and Qt's widget headers anew in
# every source file cost more than compiling most of the files themselves.
option(MALVEXA_PCH "Precompile the headers that tests and windows share" ON)
set(malvexa_test_headers <gtest/gtest.h> <string> <vector> <cmath> <filesystem> <algorithm> <functional>)
set(malvexa_window_headers <QApplication> <QPushButton> <QLineEdit> <QLabel> <QBoxLayout> <QSpinBox>
    <QTimer> <QComboBox> <QDialog> <QTableWidget> <QListWidget> <QHeaderView> <QGroupBox> <QRadioButton>
    <QCheckBox> <QPlainTextEdit> <QTreeWidget> <QMessageBox> <QKeyEvent>)

# KIND: "test" (GoogleTest), "window" (Qt's widgets) or "window_test" (both).
function(malvexa_precompile name kind)
  if(NOT MALVEXA_PCH)
    return()
  endif()
  set(headers)
  if(kind MATCHES "test")
    list(APPEND headers ${malvexa_test_headers})
  endif()
  if(kind MATCHES "window")
    list(APPEND headers ${malvexa_window_headers})
  endif()
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# One test program per subsystem, from every .cpp in its tests/ folder.
function(malvexa_tests name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  if(NOT MALVEXA_TESTS)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  malvexa_precompile(${name} test)
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    MALVEXA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    # The real data sets bundled with the repository, so that a fresh clone
    # has everything its tests read.
    MALVEXA_SHARED_DATA_DIR="${PROJECT_SOURCE_DIR}/examples")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# The targets defined in a directory and every directory below it.
function(malvexa_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    malvexa_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Window code and its tests hold no hot path: a checked (Debug) build compiles
# them unoptimised, which costs far less to compile.
function(malvexa_unoptimised_when_checked name)
  target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-O0>)
endfunction()
