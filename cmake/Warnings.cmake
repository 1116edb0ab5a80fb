# One target carries the warning flags; every target of ours links it PRIVATE.
add_library(tarvel_warnings INTERFACE)
target_compile_options(tarvel_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wold-style-cast
    -Wnon-virtual-dtor -Woverloaded-virtual -Wimplicit-fallthrough)
if(TARVEL_WERROR)
    target_compile_options(tarvel_warnings INTERFACE -Werror)
endif()
