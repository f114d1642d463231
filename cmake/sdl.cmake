# Finds SDL 1.2, SDL_image 1.2 and SDL_ttf 2.0 through pkg-config as
# PkgConfig::SDL, PkgConfig::SDL_IMAGE and PkgConfig::SDL_TTF, as
# MULTAB_BUILD_MEDIA asks: AUTO looks quietly, ON requires them, OFF skips
# them. Sets MULTAB_WITH_MEDIA when multab::media and the window program are
# to be built.
set(MULTAB_WITH_MEDIA OFF)
if(TARGET PkgConfig::SDL AND TARGET PkgConfig::SDL_IMAGE AND TARGET PkgConfig::SDL_TTF)
  if(MULTAB_BUILD_MEDIA)
    set(MULTAB_WITH_MEDIA ON)
  endif()
  return()
endif()

if(MULTAB_BUILD_MEDIA STREQUAL "AUTO")
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(SDL QUIET IMPORTED_TARGET sdl)
    pkg_check_modules(SDL_IMAGE QUIET IMPORTED_TARGET SDL_image)
    pkg_check_modules(SDL_TTF QUIET IMPORTED_TARGET SDL_ttf)
  endif()
  if(SDL_FOUND AND SDL_IMAGE_FOUND AND SDL_TTF_FOUND)
    set(MULTAB_WITH_MEDIA ON)
  else()
    message(STATUS "SDL 1.2, SDL_image or SDL_ttf not found through pkg-config: "
                   "building multab::basic only (MULTAB_BUILD_MEDIA=ON makes them required)")
  endif()
elseif(MULTAB_BUILD_MEDIA)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SDL REQUIRED IMPORTED_TARGET sdl)
  pkg_check_modules(SDL_IMAGE REQUIRED IMPORTED_TARGET SDL_image)
  pkg_check_modules(SDL_TTF REQUIRED IMPORTED_TARGET SDL_ttf)
  set(MULTAB_WITH_MEDIA ON)
endif()
