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
# regard to case) of the data it looks for in its current folder.  The
# installed program reads from the data folder when the current folder
# holds none of them.
function(qb7_install_program name)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  list(JOIN ARGN "\n" patterns)
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/${name}.files "${patterns}\n")
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${name}.files DESTINATION ${QB7_INSTALL_DATADIR})
endfunction()
