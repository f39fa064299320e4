# Lays out a distribution medium from built files: MEDIUM is the folder, FILES a list of
# "<source>=<path in the medium>" pairs separated by "|". The folder is made anew, so that
# nothing of an earlier layout stays.
file(REMOVE_RECURSE "${MEDIUM}")
string(REPLACE "|" ";" pairs "${FILES}")
foreach(pair IN LISTS pairs)
  string(FIND "${pair}" "=" at)
  string(SUBSTRING "${pair}" 0 ${at} source)
  math(EXPR rest "${at} + 1")
  string(SUBSTRING "${pair}" ${rest} -1 target)
  get_filename_component(folder "${MEDIUM}/${target}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${source}" "${MEDIUM}/${target}")
endforeach()
file(TOUCH "${STAMP}")
