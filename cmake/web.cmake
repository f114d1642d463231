# The web build (Emscripten): the window program as a page for the browser.
# Emscripten's own SDL 1.2, SDL_image and SDL_ttf draw on the page's canvas;
# the targets below stand in for the desktop's pkg-config ones, so the rest
# of the build is the same.

foreach(lib SDL SDL_IMAGE SDL_TTF)
  add_library(PkgConfig::${lib} INTERFACE IMPORTED)
  set_target_properties(PkgConfig::${lib} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${EMSCRIPTEN_SYSROOT}/include/SDL")
endforeach()

find_program(MULTAB_PYFTSUBSET pyftsubset REQUIRED)
option(MULTAB_BUILD_WEB_TESTS "Build the string library's tests for Node" ON)

# multab_web_page(TARGET): links TARGET as index.js, a factory that starts a
# run of the program each time it is called, with its wasm and its data file
# (the icon and the font, at the paths the program opens), beside the page
# web/index.html, in ${CMAKE_BINARY_DIR}/page: one folder that any static
# server can serve.
function(multab_web_page target)
  set(page ${CMAKE_BINARY_DIR}/page)
  set(web ${PROJECT_SOURCE_DIR}/web)
  set(icon ${PROJECT_SOURCE_DIR}/anim/icon.gif)

  # The cells and the status line use digits and spaces only; the "o" is
  # there for the browser's hinting, which measures the font's stems on it
  # and without it draws the digits blurrier than the whole font does.
  set(font ${CMAKE_CURRENT_BINARY_DIR}/cour.ttf)
  add_custom_command(OUTPUT ${font}
    COMMAND ${MULTAB_PYFTSUBSET} ${PROJECT_SOURCE_DIR}/font/cour.ttf "--text=0123456789 o"
            --drop-tables+=FFTM --output-file=${font}
    DEPENDS ${PROJECT_SOURCE_DIR}/font/cour.ttf
    COMMENT "Font subset for the page")
  add_custom_target(${target}_font DEPENDS ${font})
  add_dependencies(${target} ${target}_font)
  configure_file(${web}/index.html ${page}/index.html COPYONLY)

  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME index SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${page}
    LINK_DEPENDS "${web}/browser_sdl.js;${icon};${font}")
  target_link_options(${target} PRIVATE
    # The frame loop stays as it is: each wait unwinds it and gives the page
    # its turn. The wait is reached by direct calls only, so the functions
    # that call through pointers need no unwinding code.
    -sASYNCIFY -sASYNCIFY_IGNORE_INDIRECT=1
    # Returning from main runs the atexit handlers and tells the page.
    -sEXIT_RUNTIME=1
    # Each call of createMultab is a new instance with its own memory, so
    # that the page can run the program again once it has ended.
    -sMODULARIZE=1 -sEXPORT_NAME=createMultab
    -sENVIRONMENT=web
    "SHELL:--js-library ${web}/browser_sdl.js"
    # The page decodes both files before the program starts (web/index.html).
    --use-preload-plugins
    "SHELL:--preload-file ${icon}@anim/icon.gif"
    "SHELL:--preload-file ${font}@font/cour.ttf")
endfunction()

if(MULTAB_BUILD_WEB_TESTS)
  enable_testing()
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/web ${CMAKE_BINARY_DIR}/tests/web)
endif()
