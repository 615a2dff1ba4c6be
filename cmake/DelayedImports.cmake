# System DLLs that Windows does not protect as "known DLLs" are searched in the
# program's own folder first (usually a download folder). The program imports
# them through delay-loading only: its first call restricts the DLL search,
# and the delay-load hook (base/DllSearch.cpp) loads each of them from the
# system folder by full path when it is first used.
#
# Each target below takes the name of the system library, so a plain
# `target_link_libraries(x version)` anywhere links the delay-load import
# library, followed by the ordinary one for data exports (which cannot be
# delay-loaded). The static import table keeps only known DLLs; the
# shipped-file test checks that.
set(MINISETUP_DELAYED_DLLS
    bcrypt comctl32 crypt32 iphlpapi msimg32 normaliz psapi secur32 version winhttp winmm wintrust wtsapi32 ws2_32)

find_program(MINISETUP_DLLTOOL NAMES ${MINGW_TRIPLE}-dlltool REQUIRED)
find_program(MINISETUP_NM NAMES ${MINGW_TRIPLE}-nm REQUIRED)
find_program(MINISETUP_OBJCOPY NAMES ${MINGW_TRIPLE}-objcopy REQUIRED)
find_program(PYTHON3 python3 REQUIRED)
set(_generator ${CMAKE_SOURCE_DIR}/scripts/make-delay-import-lib)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_generator})
set(_underscore)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(_underscore --underscore)
endif()
set(_out ${CMAKE_BINARY_DIR}/delayed-imports)
file(MAKE_DIRECTORY ${_out})

foreach(_dll IN LISTS MINISETUP_DELAYED_DLLS)
    set(_import /usr/${MINGW_TRIPLE}/lib/lib${_dll}.a)
    if(NOT EXISTS ${_import})
        message(FATAL_ERROR "No import library ${_import} to make the delay-load library of ${_dll} from")
    endif()
    set(_lib ${_out}/lib${_dll}_delayed.a)
    execute_process(
        COMMAND ${PYTHON3} ${_generator} --nm ${MINISETUP_NM} --dlltool ${MINISETUP_DLLTOOL}
                --objcopy ${MINISETUP_OBJCOPY}
                --import-lib ${_import} --out ${_lib} ${_underscore}
        RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "Making the delay-load library of ${_dll} failed")
    endif()
    add_library(${_dll} STATIC IMPORTED GLOBAL)
    set_target_properties(${_dll} PROPERTIES IMPORTED_LOCATION ${_lib} INTERFACE_LINK_LIBRARIES -l${_dll})
endforeach()
