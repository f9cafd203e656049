# Data files of the run folder.
#
# qb7_data_file(DOSNAME FILE TARGET) records that the build makes FILE (an
# absolute path under the run folder's data/) through TARGET, to be packed
# into qb7inv.pak under DOSNAME (e.g. "data\\foto1.pcx").  The archive step
# in tools/ collects every recorded file once all directories are read.
function(qb7_data_file dosname file target)
  set_property(GLOBAL APPEND PROPERTY QB7_DATA_NAMES "${dosname}")
  set_property(GLOBAL APPEND PROPERTY QB7_DATA_FILES "${file}")
  set_property(GLOBAL APPEND PROPERTY QB7_DATA_TARGETS "${target}")
endfunction()

# qb7_program(NAME SOURCES...) builds a DOS program into the run folder,
# entered through the stand-in PC's start-up.
function(qb7_program name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE pc_entry)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QB7_RUN_DIR})
endfunction()

# qb7_install_program(NAME PATTERNS...) installs the program NAME and, in
# the data folder, NAME.files: the names (shell patterns, compared without
# regard to case, / between folders) of the data files it reads from its
# current folder.  The installed program reads from the data folder when
# the current folder holds none of them.  The word DATA_FILES stands for
# every file recorded with qb7_data_file, under its folder; the list is
# written once every folder has recorded its files.
function(qb7_install_program name)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL qb7_data_list ${name} ${ARGN})")
endfunction()

function(qb7_data_list name)
  set(patterns ${ARGN})
  list(FIND patterns DATA_FILES at)
  if(at GREATER_EQUAL 0)
    get_property(names GLOBAL PROPERTY QB7_DATA_NAMES)
    list(SORT names)
    list(TRANSFORM names REPLACE "\\\\" "/")
    list(REMOVE_AT patterns ${at})
    # A build that makes no data (the web edition's) records none.
    if(names)
      list(INSERT patterns ${at} ${names})
    endif()
  endif()
  list(JOIN patterns "\n" lines)
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/${name}.files "${lines}\n")
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${name}.files DESTINATION ${QB7_INSTALL_DATADIR})
endfunction()
