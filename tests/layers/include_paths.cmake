# cmake -D ROWS=<include_rows.cmake> -D WORK=<folder> -P include_paths.cmake
# Preprocesses one #include per row with the row's target's include path and fails with every
# row whose answer is not the one expected (see CMakeLists.txt beside this).
cmake_minimum_required(VERSION 3.25)
include(${ROWS})

set(faults "")
foreach(row IN LISTS rows)
    string(REGEX REPLACE " +" ";" fields "${row}")
    list(GET fields 0 target)
    list(GET fields 1 header)
    list(GET fields 2 expected)
    string(MAKE_C_IDENTIFIER "${target}_${header}" probe_name)
    set(probe ${WORK}/probe_${probe_name}.cpp)
    file(WRITE ${probe} "#include \"${header}\"\n")
    set(flags "")
    # As in the build, the compiler's own folders are left to it.
    foreach(dir IN LISTS dirs_${target})
        if(dir IN_LIST implicit_dirs)
            continue()
        endif()
        list(APPEND flags "-I${dir}")
    endforeach()
    execute_process(COMMAND ${compiler} -std=c++20 -E ${flags} ${probe} -o ${probe}.i
                    RESULT_VARIABLE status ERROR_VARIABLE errors)
    # gcc says "x.h: No such file or directory", clang "'x.h' file not found".
    string(REPLACE "." "\\." header_pattern "${header}")
    string(REGEX MATCH "[\"' ]${header_pattern}'?:? (No such file or directory|file not found)"
           not_found "${errors}")
    if(expected STREQUAL "seen" AND NOT status EQUAL 0)
        string(APPEND faults "\n${target} does not see ${header}:\n${errors}")
    elseif(expected STREQUAL "hidden" AND status EQUAL 0)
        string(APPEND faults "\n${target} sees ${header}, which is not its own nor of a "
                             "library it links")
    elseif(expected STREQUAL "hidden" AND NOT not_found)
        string(APPEND faults "\n${target} fails on ${header} for another reason than not "
                             "finding it:\n${errors}")
    endif()
endforeach()

if(faults)
    message(FATAL_ERROR "include paths against the layers:${faults}")
endif()
