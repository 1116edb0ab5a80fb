# Run by CPack on the staged files, after they were stripped: drops the sections that name the
# compiler (.comment) and the old-style notes (.note), as Debian's own packages are stripped.
# The build ID note stays, so that a debugger can still find the matching symbols.
find_program(TARVEL_OBJCOPY NAMES objcopy REQUIRED)
file(GLOB programs "${CPACK_TEMPORARY_DIRECTORY}/usr/bin/*")
if(NOT programs)
    message(FATAL_ERROR "no programs staged under ${CPACK_TEMPORARY_DIRECTORY}/usr/bin")
endif()
foreach(program IN LISTS programs)
    execute_process(
        COMMAND "${TARVEL_OBJCOPY}" --remove-section=.comment --remove-section=.note "${program}"
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
