# libFuzzer target for the JSON document: reading, writing and key following.
if(SPEED_UP_BUILD_FUZZERS)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(JSON_FUZZ_ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
  # The document's sources are built into the target so they carry the fuzzer's coverage.
  file(GLOB json_fuzz_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/script/script_json*.cpp)
  add_executable(json_fuzz ${CMAKE_CURRENT_LIST_DIR}/json_fuzz.cpp ${json_fuzz_sources})
  target_include_directories(json_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(json_fuzz PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  target_link_options(json_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(json_fuzz PRIVATE platform_text platform_codepage PkgConfig::JSON_FUZZ_ICU_UC)

  set(json_fuzz_corpus ${CMAKE_BINARY_DIR}/json_fuzz_corpus)
  file(MAKE_DIRECTORY ${json_fuzz_corpus})
  add_test(NAME json_fuzz
    COMMAND json_fuzz -max_total_time=60 -max_len=16384 -rss_limit_mb=2048
            -dict=${CMAKE_CURRENT_LIST_DIR}/json.dict
            ${json_fuzz_corpus} ${CMAKE_CURRENT_LIST_DIR}/json_corpus)
  set_tests_properties(json_fuzz PROPERTIES LABELS fuzz TIMEOUT 300)
endif()
