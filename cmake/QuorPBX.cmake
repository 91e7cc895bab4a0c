# quor_add_library(NAME DIR <dir> [GUI] LIBS ...)
# Every .cpp directly in DIR belongs to the library; headers sit beside them.
function(quor_add_library name)
  cmake_parse_arguments(A "" "DIR" "LIBS;EXTRA" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.h ${A_DIR}/*.qrc)
  add_library(${name} STATIC ${srcs} ${A_EXTRA})
  target_include_directories(${name} PUBLIC ${A_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  # When the glob brings in a new file, moc must run again: the Ninja rule of automoc does
  # not notice a new header by itself, and the library would miss its meta-object code.
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt)
  set(old_srcs "")
  if(EXISTS ${list_file})
    file(READ ${list_file} old_srcs)
  endif()
  if(NOT "${old_srcs}" STREQUAL "${srcs}")
    file(WRITE ${list_file} "${srcs}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
  endif()
endfunction()

# quor_add_unit_test(NAME SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s])
# Each test executable (and the programs it starts) gets a Firebird lock folder of its own: a
# process killed while it held the engine's shared mutex then wedges only its own test.
function(quor_add_unit_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test quor_testsupport ${A_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set(timeout 300)
  if(A_TIMEOUT)
    set(timeout ${A_TIMEOUT})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUORPBX_SOURCE_DIR=${PROJECT_SOURCE_DIR};QUORPBX_BIN_DIR=${CMAKE_BINARY_DIR}/bin;FIREBIRD_LOCK=${CMAKE_BINARY_DIR}/fblock/${name}")
  if(A_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}")
  endif()
endfunction()

# quor_add_tests_in(<dir> LIBS ...): one test executable per tst_*.cpp in dir.
function(quor_add_tests_in dir)
  cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/tst_*.cpp)
  foreach(t ${tests})
    get_filename_component(n ${t} NAME_WE)
    quor_add_unit_test(${n} SOURCES ${t} LIBS ${A_LIBS})
  endforeach()
endfunction()
