# libFuzzer target for the text layer: text operations, code pages, cookies, URL parts.
if(SPEED_UP_BUILD_FUZZERS)
  add_executable(text_fuzz ${CMAKE_CURRENT_LIST_DIR}/text_fuzz.cpp)
  target_compile_options(text_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(text_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_libraries(text_fuzz PRIVATE http platform_text platform_codepage)

  # A crash or a failed check leaves its input in test-artefacts/ for the CI to keep.
  set(text_fuzz_corpus ${CMAKE_BINARY_DIR}/text_fuzz_corpus)
  set(text_fuzz_artefacts ${CMAKE_BINARY_DIR}/test-artefacts/text_fuzz)
  file(MAKE_DIRECTORY ${text_fuzz_corpus} ${text_fuzz_artefacts})
  add_test(NAME text_fuzz
    COMMAND text_fuzz -max_total_time=60 -max_len=4096 -timeout=20 -rss_limit_mb=2048
            -dict=${CMAKE_CURRENT_LIST_DIR}/text.dict -artifact_prefix=${text_fuzz_artefacts}/
            ${text_fuzz_corpus} ${CMAKE_CURRENT_LIST_DIR}/text_corpus)
  set_tests_properties(text_fuzz PROPERTIES LABELS fuzz TIMEOUT 300)
endif()
