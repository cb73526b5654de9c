# {fmt}, header-only for the module: the installed package natively.
if(NOT WIN32)
    find_package(fmt REQUIRED)
    return()
endif()
# {fmt} has no MinGW package: the distribution's headers, header-only, copied into the
# build tree so the cross compiler never sees the rest of the build machine's headers.
set(ORBFLICK_FMT_HEADERS /usr/include/fmt CACHE PATH "Folder of the {fmt} headers")
if(NOT EXISTS ${ORBFLICK_FMT_HEADERS}/format.h)
    message(FATAL_ERROR "no {fmt} headers in ${ORBFLICK_FMT_HEADERS} (install libfmt-dev)")
endif()
file(COPY ${ORBFLICK_FMT_HEADERS}/ DESTINATION ${PROJECT_BINARY_DIR}/fmt-headers/fmt)
add_library(fmt::fmt-header-only INTERFACE IMPORTED)
set_target_properties(fmt::fmt-header-only PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${PROJECT_BINARY_DIR}/fmt-headers
    INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
