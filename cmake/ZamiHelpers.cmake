# Helpers for the layered plug-in build.
#
# zami_layer(<name> SOURCES ... [R9_SOURCES ...] [R7_SOURCES ...] [DEPENDS ...])
#   Declares one subsystem of the plug-in. SOURCES are compiled once into the
#   object library zami_<name>; R9_SOURCES / R7_SOURCES hold what only one
#   release has (a feature release 7 lacks, or the release-7 variant of it).
#   zami_finish_releases() later archives all layers twice: zami_r9 and zami_r7.
#
# zami_test(<layer> SOURCES ... [RELEASES | R9_ONLY NAME <name>] [LIBS ...] [PREFIX_ONLY])
#   One GoogleTest executable per layer. With RELEASES the test sources are
#   compiled once and linked against both releases; CTest names then read
#   <layer>.r7.<Suite>.<Test> and <layer>.r9.<Suite>.<Test>.
#   R9_ONLY tests what exists in release 9 alone (its symbols are missing from
#   the release 7 link, so these tests cannot share the layer's executables):
#   one more executable test_<name>_r9, linked against release 9 only, whose
#   CTest names still read <layer>.r9.<Suite>.<Test>.

function(zami_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 L "" "" "SOURCES;R9_SOURCES;R7_SOURCES;DEPENDS")
  if(L_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zami_layer(${name}): unknown arguments ${L_UNPARSED_ARGUMENTS}")
  endif()
  add_library(zami_${name} OBJECT ${L_SOURCES})
  target_link_libraries(zami_${name} PUBLIC zami_platform ${L_DEPENDS})
  set_property(GLOBAL APPEND PROPERTY ZAMI_COMMON_OBJECTS zami_${name})
  foreach(rel 9 7)
    if(L_R${rel}_SOURCES)
      add_library(zami_${name}_r${rel} OBJECT ${L_R${rel}_SOURCES})
      target_link_libraries(zami_${name}_r${rel} PUBLIC zami_${name})
      set_property(GLOBAL APPEND PROPERTY ZAMI_R${rel}_OBJECTS zami_${name}_r${rel})
    endif()
  endforeach()
endfunction()

function(zami_finish_releases)
  get_property(common GLOBAL PROPERTY ZAMI_COMMON_OBJECTS)
  foreach(rel 9 7)
    get_property(own GLOBAL PROPERTY ZAMI_R${rel}_OBJECTS)
    # Linking object libraries directly puts their objects into this archive
    # once; dependents get only their usage requirements.
    add_library(zami_r${rel} STATIC)
    target_link_libraries(zami_r${rel} PUBLIC ${common} ${own})
  endforeach()
endfunction()

function(zami_test layer)
  cmake_parse_arguments(PARSE_ARGV 1 T "RELEASES;R9_ONLY" "NAME" "SOURCES;LIBS")
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zami_test(${layer}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()
  if(T_R9_ONLY AND (T_RELEASES OR NOT T_NAME))
    message(FATAL_ERROR "zami_test(${layer}): R9_ONLY needs NAME and excludes RELEASES")
  endif()
  if(T_RELEASES)
    add_library(test_${layer}_objects OBJECT ${T_SOURCES})
    target_link_libraries(test_${layer}_objects PUBLIC zami_r9 zami_test_support GTest::gtest GTest::gmock ${T_LIBS})
    foreach(rel 9 7)
      add_executable(test_${layer}_r${rel} $<TARGET_OBJECTS:test_${layer}_objects>)
      target_link_libraries(test_${layer}_r${rel} PRIVATE
        "$<LINK_LIBRARY:WHOLE_ARCHIVE,zami_r${rel}>" zami_test_support GTest::gtest GTest::gmock ${T_LIBS})
      gtest_discover_tests(test_${layer}_r${rel}
        TEST_PREFIX "${layer}.r${rel}."
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZAMI_BUILD_DIR=${CMAKE_BINARY_DIR}")
    endforeach()
  elseif(T_R9_ONLY)
    add_executable(test_${T_NAME}_r9 ${T_SOURCES})
    target_link_libraries(test_${T_NAME}_r9 PRIVATE
      "$<LINK_LIBRARY:WHOLE_ARCHIVE,zami_r9>" zami_test_support GTest::gtest GTest::gmock ${T_LIBS})
    gtest_discover_tests(test_${T_NAME}_r9
      TEST_PREFIX "${layer}.r9."
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZAMI_BUILD_DIR=${CMAKE_BINARY_DIR}")
  else()
    add_executable(test_${layer} ${T_SOURCES})
    target_link_libraries(test_${layer} PRIVATE zami_test_support GTest::gtest GTest::gmock ${T_LIBS})
    gtest_discover_tests(test_${layer}
      TEST_PREFIX "${layer}."
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZAMI_BUILD_DIR=${CMAKE_BINARY_DIR}")
  endif()
endfunction()
