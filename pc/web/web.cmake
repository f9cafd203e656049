# The stand-in PC of the web page (included by pc/CMakeLists.txt under
# emscripten): the host-neutral parts of pc/ with the page's display, keys,
# sound and start-up of this folder in place of the window, SDL audio and
# the PNG writer.  The terminal's part builds as it is: in a page it never
# draws, so it holds and restores nothing.
list(REMOVE_ITEM PC_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/display/display_sdl.cpp ${CMAKE_CURRENT_SOURCE_DIR}/display/display_x11.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/display/sdl_library.cpp ${CMAKE_CURRENT_SOURCE_DIR}/display/png.cpp)
file(GLOB PC_WEB_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/*.cpp)
list(REMOVE_ITEM PC_WEB_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/web/entry.cpp)
# The glyph table comes from the Linux build, whose tool made it.
# The recorder's machine side builds too; PC_VIDEO is refused in a page.
add_library(pc STATIC ${PC_SOURCES} ${PC_WEB_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/video/recorder.cpp
            ${QB7_GLYPHS_SOURCE})
target_compile_options(pc PUBLIC -iquote ${CMAKE_SOURCE_DIR})
# The page's files are in its current folder; an installed program's data
# folder is looked for as on Linux, and not found.
target_compile_definitions(pc PRIVATE ${PC_DEFINITIONS})
# The pixel loops take Highway's WebAssembly target, SIMD128, its only one
# there: with one target Highway dispatches at compile time and needs none
# of its library, so the page uses the system's headers alone.
target_compile_options(pc PUBLIC -msimd128)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/highway)
file(CREATE_LINK /usr/include/hwy ${CMAKE_BINARY_DIR}/highway/hwy SYMBOLIC)
target_include_directories(pc SYSTEM PUBLIC ${CMAKE_BINARY_DIR}/highway)
target_include_directories(pc PUBLIC ${QB7_XMP_PREFIX}/include)
target_link_libraries(pc PUBLIC ${QB7_XMP_PREFIX}/lib/libxmp.a)
# xmp.h includes emscripten.h inside its extern "C", where C++ templates
# may not be: it is included before, outside.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/sound/ims.cpp PROPERTIES COMPILE_OPTIONS "-include;emscripten.h")


add_library(pc_entry OBJECT web/entry.cpp)
target_link_libraries(pc_entry PUBLIC pc)
# Asyncify lets every wait of a program give the browser its turn (the
# page has no threads without special headers).  The page starts the
# program itself once its data files are in the file system.
target_link_options(pc_entry PUBLIC
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sALLOW_MEMORY_GROWTH -sINITIAL_MEMORY=64MB
  -sEXIT_RUNTIME -sINVOKE_RUN=0 -sMODULARIZE -sEXPORT_NAME=createProgram -sENVIRONMENT=web
  "-sEXPORTED_RUNTIME_METHODS=[callMain,FS,ENV,HEAPU8]"
  -sEXPORTED_FUNCTIONS=[_main,_web_musicTimer,_web_musicPosition,_web_refreshes])
