# The test sources of the string functions, in tests/: the one list that the
# desktop's strings_test (tests/CMakeLists.txt) and the browser's
# web_strings_test under Node (tests/web/CMakeLists.txt) both take. Each
# links multab_test_support (tests/support/).
set(MULTAB_STRING_TESTS
  slicing_test.cpp search_test.cpp number_test.cpp trim_test.cpp case_test.cpp quote_test.cpp
  path_test.cpp lines_test.cpp characters_test.cpp argument_kinds_test.cpp kernels_test.cpp
  encodings_test.cpp)
