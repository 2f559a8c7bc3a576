# vorn_library(NAME SOURCES ... [DEPS ...] [PKG ...])
#   A static library for one folder. DEPS are linked publicly; PKG names pkg-config modules.
function(vorn_library name)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS;PKG" ${ARGN})
    add_library(${name} STATIC ${A_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    foreach(p ${A_PKG})
        string(MAKE_C_IDENTIFIER ${p} id)
        pkg_check_modules(PKG_${id} REQUIRED IMPORTED_TARGET ${p})
        target_link_libraries(${name} PUBLIC PkgConfig::PKG_${id})
    endforeach()
    target_link_libraries(${name} PUBLIC ${A_DEPS} Threads::Threads)
endfunction()

# vorn_test(NAME SOURCES ... DEPS ... [LABELS ...])
#   A GoogleTest executable registered with CTest, test by test.
function(vorn_test name)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS" ${ARGN})
    add_executable(${name} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/SanitizerDefaults.cpp)
    target_link_libraries(${name} PRIVATE ${A_DEPS} vorn_test_support GTest::gtest GTest::gmock)
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${A_LABELS}" ENVIRONMENT "VORN_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# vorn_bench(NAME SOURCES ... DEPS ...)
function(vorn_bench name)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()
