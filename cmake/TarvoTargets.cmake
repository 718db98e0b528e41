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
# Sources that are compiled in batches share their templates and headers, which is most of the work. A batch shows warnings
# that no file has by itself: a name of one file "shadows" that of another, a file's own type is taken for a header's.
set(CMAKE_UNITY_BUILD_BATCH_SIZE 12)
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
