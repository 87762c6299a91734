# Helpers for the layered plug-in build.
#
# zami_layer(<name> SOURCES ... [R9_SOURCES ...] [R7_SOURCES ...] [DEPENDS ...])
#   Declares one subsystem of the plug-in. SOURCES are compiled once into the
#   object library zami_<name>; R9_SOURCES / R7_SOURCES hold what only one
#   release has (a feature release 7 lacks, or the release-7 variant of it).
#   zami_finish_releases() later archives all layers twice: zami_r9 and zami_r7.
#
# zami_test(<layer> SOURCES ... [RELEASES] [R9_SOURCES ...] [R7_SOURCES ...] [LIBS ...])
#   One GoogleTest executable per layer. With RELEASES the test sources are
#   compiled once and linked against both releases; CTest names then read
#   <layer>.r7.<Suite>.<Test> and <layer>.r9.<Suite>.<Test>. R9_SOURCES and
#   R7_SOURCES test what only one release has (its symbols are missing from
#   the other link) and join only that release's binary. Each release's binary
#   lives in its own folder, so files placed beside one never reach the other.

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
  cmake_parse_arguments(PARSE_ARGV 1 T "RELEASES" "" "SOURCES;R9_SOURCES;R7_SOURCES;LIBS")
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zami_test(${layer}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()
  # Two variables in one ENVIRONMENT value get split during discovery.
  set(env PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    ENVIRONMENT_MODIFICATION "ZAMI_BUILD_DIR=set:${CMAKE_BINARY_DIR}")
  if(T_RELEASES)
    add_library(test_${layer}_objects OBJECT ${T_SOURCES})
    target_link_libraries(test_${layer}_objects PUBLIC zami_r9 zami_test_support GTest::gtest GTest::gmock ${T_LIBS})
    foreach(rel 9 7)
      add_executable(test_${layer}_r${rel} $<TARGET_OBJECTS:test_${layer}_objects> ${T_R${rel}_SOURCES})
      target_link_libraries(test_${layer}_r${rel} PRIVATE
        "$<LINK_LIBRARY:WHOLE_ARCHIVE,zami_r${rel}>" zami_test_support GTest::gtest GTest::gmock ${T_LIBS})
      set_target_properties(test_${layer}_r${rel} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/r${rel})
      gtest_discover_tests(test_${layer}_r${rel}
        TEST_PREFIX "${layer}.r${rel}."
        DISCOVERY_MODE PRE_TEST
        ${env})
    endforeach()
  else()
    add_executable(test_${layer} ${T_SOURCES})
    target_link_libraries(test_${layer} PRIVATE zami_test_support GTest::gtest GTest::gmock ${T_LIBS})
    gtest_discover_tests(test_${layer}
      TEST_PREFIX "${layer}."
      DISCOVERY_MODE PRE_TEST
      ${env})
  endif()
endfunction()
