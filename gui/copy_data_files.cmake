# Copies the program's data files (SOURCE: the repository's data/ folder) into the data directory beside the
# executable (DESTINATION), each file only when the destination has none of that name: a command table saved there
# by savecmds(), or a tips file or script edited there, is never overwritten by a build.
#   cmake -DSOURCE=dir -DDESTINATION=dir -P copy_data_files.cmake
if(NOT IS_DIRECTORY "${SOURCE}" OR NOT DESTINATION)
  message(FATAL_ERROR "copy_data_files.cmake: give -DSOURCE=<data folder> and -DDESTINATION=<folder>")
endif()
file(GLOB_RECURSE data_files RELATIVE "${SOURCE}" "${SOURCE}/*")
foreach(name IN LISTS data_files)
  if(NOT EXISTS "${DESTINATION}/${name}")
    get_filename_component(folder "${DESTINATION}/${name}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${SOURCE}/${name}" "${DESTINATION}/${name}")
  endif()
endforeach()
