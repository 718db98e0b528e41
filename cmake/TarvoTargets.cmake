# What every target of the house shares: warnings as errors and the sanitizer of the preset.

set(TARVO_SANITIZER "" CACHE STRING "Sanitizers, as -fsanitize= takes them")

find_package(Threads REQUIRED)
find_package(tl-expected REQUIRED)
find_package(fmt REQUIRED)
find_package(OpenSSL REQUIRED)

add_library(tarvo_flags INTERFACE)
target_compile_options(tarvo_flags INTERFACE -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ 12 takes moved-from variants and optionals for uninitialised; clang's check of the same has no such trouble.
    target_compile_options(tarvo_flags INTERFACE -Wno-maybe-uninitialized)
endif()
# Compiles up to 12 sources of a folder as one where CMAKE_UNITY_BUILD says so: they share their templates and headers, which
# is most of the work. Call it once the target has all its sources. What is marked SKIP_UNITY_BUILD_INCLUSION stays by itself.
function(tarvo_compile_in_batches target)
    set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
        get_filename_component(folder ${source} DIRECTORY)
        if(IS_ABSOLUTE "${folder}")
            file(RELATIVE_PATH folder ${CMAKE_CURRENT_SOURCE_DIR} ${folder})
        endif()
        string(MAKE_C_IDENTIFIER "_${folder}" room)
        math(EXPR batch "0${count${room}} / 12")
        math(EXPR count${room} "0${count${room}} + 1")
        set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${batch}${room}")
    endforeach()
endfunction()

# A batch shows warnings that no file has by itself: a name of one file "shadows" that of another, a file's own type is taken for
# a header's.
if(CMAKE_UNITY_BUILD)
    target_compile_options(tarvo_flags INTERFACE -Wno-shadow)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(tarvo_flags INTERFACE -Wno-subobject-linkage)
    endif()
endif()
if(TARVO_SANITIZER)
    target_compile_options(tarvo_flags INTERFACE -fsanitize=${TARVO_SANITIZER} -fno-omit-frame-pointer)
    target_link_options(tarvo_flags INTERFACE -fsanitize=${TARVO_SANITIZER})
    if(TARVO_SANITIZER MATCHES "thread")
        # The sanitizer does not see what a fence orders; Asio's queues order the same by their locks.
        target_compile_definitions(tarvo_flags INTERFACE BOOST_ASIO_DISABLE_FENCED_BLOCK)
    endif()
    if(TARVO_SANITIZER MATCHES "undefined")
        target_compile_options(tarvo_flags INTERFACE -fno-sanitize-recover=undefined)
    endif()
endif()
