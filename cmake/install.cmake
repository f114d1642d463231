# Installs the header, both libraries, a CMake package (multab::basic,
# multab::media) and pkg-config files (multab, multab-media).
include(CMakePackageConfigHelpers)

set_target_properties(multab_basic PROPERTIES EXPORT_NAME basic)
set_target_properties(multab_media PROPERTIES EXPORT_NAME media)
install(TARGETS multab_basic multab_media EXPORT multabTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/multab.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/multab)
install(EXPORT multabTargets NAMESPACE multab:: DESTINATION ${config_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/multabConfig.cmake.in
  ${PROJECT_BINARY_DIR}/multabConfig.cmake INSTALL_DESTINATION ${config_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/multabConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/multabConfig.cmake
              ${PROJECT_BINARY_DIR}/multabConfigVersion.cmake DESTINATION ${config_dir})

foreach(pc multab multab-media)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
