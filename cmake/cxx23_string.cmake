# multab_use_resize_and_overwrite(FILE...): compiles the library's FILEs as
# C++23 where the compiler can, for std::string::resize_and_overwrite, which
# fills a string's storage without zeroing it first. std::string has the
# same layout in every language mode, so these files mix with the rest; the
# code tests __cpp_lib_string_resize_and_overwrite and falls back to resize.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-std=c++2b MULTAB_HAVE_CXX2B)
function(multab_use_resize_and_overwrite)
  if(MULTAB_HAVE_CXX2B)
    set_source_files_properties(${ARGN} TARGET_DIRECTORY multab_basic
                                PROPERTIES COMPILE_OPTIONS -std=c++2b)
  endif()
endfunction()
