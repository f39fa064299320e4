# qel_idl(NAME <target> IDL <file>): generates <stem>.h and <stem>_i.cpp from an IDL file
# at build time (platform/idl/qelidl.py) and builds the tables into a STATIC library
# <target> (position independent, hidden symbols so that a server module exports nothing
# of it) whose users see the generated header.
set(QEL_IDL_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QEL_IDL_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/qelidl.py)

function(qel_idl)
  cmake_parse_arguments(Q "" "NAME;IDL" "" ${ARGN})
  if(NOT Q_NAME OR NOT Q_IDL)
    message(FATAL_ERROR "qel_idl: NAME and IDL are required")
  endif()
  get_filename_component(idl ${Q_IDL} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(stem ${idl} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${Q_NAME}_generated)
  add_custom_command(
    OUTPUT ${out}/${stem}.h ${out}/${stem}_i.cpp
    COMMAND ${Python3_EXECUTABLE} ${QEL_IDL_SCRIPT} ${idl} --out-dir ${out}
    DEPENDS ${idl} ${QEL_IDL_SCRIPT}
    COMMENT "Generating ${stem}.h and ${stem}_i.cpp from ${stem}.idl"
    VERBATIM)
  add_library(${Q_NAME} STATIC ${out}/${stem}_i.cpp ${out}/${stem}.h)
  set_target_properties(${Q_NAME} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${Q_NAME} PUBLIC ${out})
  target_link_libraries(${Q_NAME} PUBLIC qel_com)
endfunction()
