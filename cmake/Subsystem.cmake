# One object library per subsystem folder, made of every .cpp in it, so that each subsystem and its
# tests build on their own and the two program libraries are plain unions of them.
function(quillfer_subsystem name dir)
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/main[^/]*\\.cpp$")
    if(NOT sources)
        # an empty folder still gives a target, so the others can name it
        set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    endif()
    add_library(${name} OBJECT ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()
