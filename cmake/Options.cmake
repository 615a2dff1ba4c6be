# Compile settings shared by every target of the program.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "" FORCE)
endif()
# A download stub is fetched before anything else: the release build is
# optimised for size (a fifth smaller than -O3); the engine's time goes into
# copying and the network, not into code the optimiser could speed up.
set(CMAKE_C_FLAGS_RELEASE "-Os -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG")

add_library(minisetup_options INTERFACE)
target_compile_definitions(minisetup_options INTERFACE
    UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN
    _WIN32_WINNT=0x0601 WINVER=0x0601 _WIN32_IE=0x0800
    # The psapi functions by their psapi.dll names: the K32 names of kernel32
    # do not exist before Windows 7, and the program must load on XP SP2.
    PSAPI_VERSION=1
    CURL_STATICLIB)
target_compile_options(minisetup_options INTERFACE
    -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers -Wno-cast-function-type
    -ffunction-sections -fdata-sections)
target_include_directories(minisetup_options INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
# Static C/C++ runtime so the program is one file that needs no mingw DLLs.
target_link_options(minisetup_options INTERFACE -static -static-libgcc -static-libstdc++)

# The linker keeps every function that has an unwind entry, used or not (the
# PE linker script keeps .eh_frame whole). Code that no exception passes
# through to a handler is built without unwind tables, so --gc-sections can
# drop what the program never calls. A file that catches, or that runs inside
# another file's try block, is named in EXCEPT and keeps its tables; an
# exception that still met a frame without them would end the process, as an
# uncaught one does.
# Only for the 32-bit program: 64-bit Windows walks every stack through the
# unwind tables (for system exceptions too), so there they stay.
function(minisetup_without_unwind_tables target)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        return()
    endif()
    cmake_parse_arguments(U "" "" "EXCEPT" ${ARGN})
    get_target_property(_sources ${target} SOURCES)
    get_target_property(_dir ${target} SOURCE_DIR)
    foreach(_source IN LISTS _sources)
        get_filename_component(_name ${_source} NAME)
        if(NOT _name IN_LIST U_EXCEPT AND _name MATCHES "\\.cpp$")
            set_property(SOURCE ${_source} DIRECTORY ${_dir} APPEND PROPERTY COMPILE_OPTIONS
                -fno-exceptions -fno-asynchronous-unwind-tables -fno-unwind-tables)
        endif()
    endforeach()
endfunction()
