# A library made of every .cpp beside its CMakeLists.txt, so that adding a
# unit to a subsystem needs no edit here.
function(malvexa_library name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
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
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    MALVEXA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    # The real data sets bundled with the repository, so that a fresh clone
    # has everything its tests read.
    MALVEXA_SHARED_DATA_DIR="${PROJECT_SOURCE_DIR}/examples")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
