# The standard headers most files include: each target parses them once, in its precompiled header,
# instead of once per file. A target adds its own heavy library headers with quillfer_precompile.
set(QUILLFER_PCH_STD <string> <vector> <cstdint> <filesystem> <algorithm> <string_view> <optional>
    <system_error> <array> <fstream> <functional> <map>)
function(quillfer_precompile target)  # [more headers...]
    target_precompile_headers(${target} PRIVATE ${QUILLFER_PCH_STD} ${ARGN})
endfunction()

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
    quillfer_precompile(${name})
endfunction()
