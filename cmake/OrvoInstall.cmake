# What `cmake --install` puts where (GNU install folders), and the Debian
# package CPack makes of it:
#   lib/liborvo.so.0.1.0, liborvo.so.0, liborvo.so   the shared library
#   lib/liborvo.a                                      the static library
#   include/orvo.h
#   lib/pkgconfig/orvo.pc                              pkg-config (relocatable)
#   lib/cmake/Orvo/                                    find_package(Orvo):
#                                                      Orvo::orvo, Orvo::orvo_static
#   bin/orvo                                           the tool (when built)
#   share/orvo/default.orvo                            the default model
#   share/orvo/data/                                   the tool's small data files
# The model installed is ORVO_INSTALL_MODEL, read when installing: the
# environment variable of that name when set, else the cache variable
# (models/default.orvo of the checkout). Without a model file the rest is
# installed and a warning says so.
include(CMakePackageConfigHelpers)

set(ORVO_INSTALL_MODEL "${PROJECT_SOURCE_DIR}/models/default.orvo" CACHE FILEPATH
    "Model installed as share/orvo/default.orvo (overridden by $ORVO_INSTALL_MODEL when installing)")

set_target_properties(orvo_static PROPERTIES EXPORT_NAME orvo_static)
if(NOT WIN32)
  set_target_properties(orvo_static PROPERTIES OUTPUT_NAME orvo)
endif()

install(TARGETS orvo orvo_static EXPORT OrvoTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT library
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/orvo.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT library)

set(ORVO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Orvo)
install(EXPORT OrvoTargets NAMESPACE Orvo:: DESTINATION ${ORVO_CMAKE_DIR} COMPONENT library)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/OrvoConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/OrvoConfig.cmake INSTALL_DESTINATION ${ORVO_CMAKE_DIR})
# 0.x: a new minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrvoConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OrvoConfig.cmake ${PROJECT_BINARY_DIR}/OrvoConfigVersion.cmake
        DESTINATION ${ORVO_CMAKE_DIR} COMPONENT library)

# pkg-config: the prefix is found from the file's own folder, so an
# unpacked or moved installation still resolves.
file(RELATIVE_PATH ORVO_PC_PREFIX_FROM_PCDIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" ORVO_PC_PREFIX_FROM_PCDIR "${ORVO_PC_PREFIX_FROM_PCDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/orvo.pc.in ${PROJECT_BINARY_DIR}/orvo.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/orvo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT library)

install(CODE "
  set(model \"\$ENV{ORVO_INSTALL_MODEL}\")
  if(model STREQUAL \"\")
    set(model \"${ORVO_INSTALL_MODEL}\")
  endif()
  if(EXISTS \"\${model}\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/orvo\" TYPE FILE
         FILES \"\${model}\" RENAME default.orvo)
  else()
    message(WARNING \"no model installed: \${model} does not exist (build it with \"
                    \"scripts/build-default-model, or set ORVO_INSTALL_MODEL)\")
  endif()" COMPONENT model)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvo)
set(CPACK_PACKAGE_VENDOR "Orvo developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "integer-only handwritten character recognizer: library, header, tool and model")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orvo developers <orvo@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
include(CPack)
