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

# What every test process sees: where the sources are, and the sanitizers' suppressions for the
# Debian libraries that are not built with them.
set(VORN_TEST_ENVIRONMENT
    "VORN_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/tsan.supp"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp")

# vorn_test(NAME SOURCES ... DEPS ... [LABELS ...])
#   A GoogleTest executable registered with CTest, test by test.
function(vorn_test name)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS;LABELS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_DEPS} vorn_test_support GTest::gtest GTest::gmock)
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${A_LABELS}" ENVIRONMENT "${VORN_TEST_ENVIRONMENT}")
endfunction()

# vorn_bench(NAME SOURCES ... DEPS ...)
function(vorn_bench name)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()
